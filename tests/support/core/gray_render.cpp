/*
 * Renders one PDF page to 8-bit grayscale by running pdftoppm on its crop box and reading the PGM
 * file it writes. It then measures the dark pixels in the result. Pixels below 128 count as dark.
 * darkBounds finds their bounding rectangle, and the run helpers give the centre of each dark run
 * along a row or column. Any render failure yields an empty raster.
 */
#include "gray_render.h"

#include "pnm_image.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace PdfFixture {
namespace {

// The loop goes one step past the end, so a run that reaches the last pixel is still closed. A
// centre is the midpoint of a run's first and last index, e.g. pixels 4 to 7 give 5.5.
QList<double> runs(int length, const std::function<uchar(int)>& value) {
    QList<double> centres;
    int start = -1;
    for (int i = 0; i <= length; ++i) {
        const bool dark = i < length && value(i) < 128;
        if (dark && start < 0)
            start = i;
        if (!dark && start >= 0) {
            centres.append((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

GrayRaster pdftoppmGray(const QString& pdfPath, int page, int dpi, const QStringList& extra) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  QStringList{QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                              QStringLiteral("-cropbox"), QStringLiteral("-f"), QString::number(page),
                              QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile")} +
                      extra + QStringList{pdfPath, prefix});
    // A process that fails to start, runs past 120 s or exits non-zero gives an empty raster.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    // With -singlefile the output file is prefix.pgm, with no page number added.
    const PackedPixels pixels = readPackedPixels(prefix + QStringLiteral(".pgm"), QImage::Format_Grayscale8);
    GrayRaster raster;
    raster.width = pixels.width;
    raster.height = pixels.height;
    raster.pixels = pixels.bytes;
    return raster;
}

} // namespace

GrayRaster renderGray(const QString& pdfPath, int page, int dpi) {
    return pdftoppmGray(pdfPath, page, dpi, {});
}

GrayRaster renderGrayRegion(const QString& pdfPath, int page, int dpi, const QRect& region) {
    // An empty region returns an empty raster without running pdftoppm.
    if (region.isEmpty())
        return {};
    return pdftoppmGray(pdfPath, page, dpi,
                        {QStringLiteral("-x"), QString::number(region.x()), QStringLiteral("-y"),
                         QString::number(region.y()), QStringLiteral("-W"), QString::number(region.width()),
                         QStringLiteral("-H"), QString::number(region.height())});
}

GrayRaster renderGray(const QByteArray& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("render.pdf"));
    QFile file(path);
    // An unopenable file or short write gives an empty raster; close() flushes the file before
    // pdftoppm reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    return renderGray(path, page, dpi);
}

QRect darkBounds(const GrayRaster& image) {
    // Left and top start past the image and right and bottom at -1, so the first dark pixel sets
    // all four; right stays -1 only when no pixel is dark.
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        // Row y starts at y*width bytes, with no row padding.
        const uchar* row = reinterpret_cast<const uchar*>(image.pixels.constData()) +
                           static_cast<qsizetype>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    // The two-point QRect includes both corners, so a single dark pixel gives a 1x1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QList<double> darkRunsInRow(const GrayRaster& image, int y) {
    // A row outside the image gives no runs.
    if (y < 0 || y >= image.height)
        return {};
    return runs(image.width, [&](int x) { return image.at(x, y); });
}

QList<double> darkRunsInColumn(const GrayRaster& image, int x) {
    if (x < 0 || x >= image.width)
        return {};
    return runs(image.height, [&](int y) { return image.at(x, y); });
}

} // namespace PdfFixture
