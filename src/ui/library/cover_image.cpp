/*
 * Decodes cover bytes into an image whose longer side is at most maxSide. It scales during the
 * read when the reader reports a size, and afterwards otherwise. It also provides a separate
 * two-thread pool for this work.
 */
#include "cover_image.h"

#include "utils/owned_thread_pool.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace CoverImage {

QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // For example, a 4000×3000 cover is read at 1024×768; when the size is unknown, this step is
    // skipped.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    // A null image means the bytes could not be decoded.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > maxSide || image.height() > maxSide) // a format that cannot scale while reading
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The format the raster engine draws fastest.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QThreadPool* threads() {
    // A function-local static, built with two threads on the first call and kept for the rest of
    // the process.
    static OwnedThreadPool pool(2);
    return pool.get();
}

} // namespace CoverImage
