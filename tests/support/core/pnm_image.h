#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The pixels of a PPM or PGM file as pdftoppm writes it, decoded by Qt, packed
// row after row without padding: 3 bytes a pixel for RGB888, 1 for Grayscale8.
namespace PdfFixture {

struct PackedPixels {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Empty when the file cannot be read or decoded.
PackedPixels readPackedPixels(const QString& path, QImage::Format format);

} // namespace PdfFixture
