/*
 * Decodes an image file with Qt, converts it to the requested format and copies its pixels into a
 * buffer without row padding.
 */
#include "pnm_image.h"

#include <QImageReader>

namespace PdfFixture {

PackedPixels readPackedPixels(const QString& path, QImage::Format format) {
    QImageReader reader(path);
    reader.setAllocationLimit(0); // 600 dpi pages exceed Qt's default guard against hostile files
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image.convertTo(format);
    // QImage scan lines are padded to 4-byte multiples, so only width times bytes per pixel is
    // copied from each row: 5 RGB888 pixels give 15 bytes, not 16.
    const qsizetype rowBytes = static_cast<qsizetype>(image.width()) * (image.depth() / 8);
    PackedPixels out{image.width(), image.height(), {}};
    out.bytes.reserve(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        out.bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    return out;
}

} // namespace PdfFixture
