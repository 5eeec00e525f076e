#pragma once

#include <QByteArray>
#include <QImage>

class QThreadPool;

// Cover bytes made into an image off the window's thread.
namespace CoverImage {

// The longest side a decoded cover keeps: a tile never shows one larger, and
// 2,000 covers stay within a few hundred megabytes at most.
constexpr int maxSide = 1024;

// The decoded image (scaled down to maxSide while decoding when larger), or a
// null image when the bytes are no image.
QImage decode(const QByteArray& bytes);

// The threads decoding runs on (never Qt's global pool, which painting uses).
QThreadPool* threads();

} // namespace CoverImage
