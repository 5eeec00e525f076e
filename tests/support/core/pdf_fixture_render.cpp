/*
 * Turns rendered pages and pdfinfo output into values that tests can compare. render runs pdftoppm
 * on one page and loads the PPM it writes into a Raster of packed RGB bytes. region and
 * turnedClockwise derive new Rasters from one, and differingPixels and nonWhitePixels count pixels
 * in them. pdfinfoBoxes and pdfinfoPageCount parse pdfinfo's text output, returning nothing or -1
 * when the tool fails or a field is missing.
 */
#include "pdf_fixture_render.h"

#include "pnm_image.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace PdfFixture {

Raster Raster::region(int x, int y, int w, int h) const {
    Raster out;
    // Any part of the rectangle outside the image, or a non-positive size, gives a default Raster
    // rather than a clipped one.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height)
        return out;
    out.width = w;
    out.height = h;
    out.rgb.reserve(static_cast<qsizetype>(w) * h * 3);
    for (int row = y; row < y + h; ++row)
        out.rgb.append(reinterpret_cast<const char*>(at(x, row)), static_cast<qsizetype>(w) * 3);
    return out;
}

Raster Raster::turnedClockwise() const {
    Raster out;
    out.width = height;
    out.height = width;
    out.rgb.resize(rgb.size());
    uchar* target = reinterpret_cast<uchar*>(out.rgb.data());
    for (int ty = 0; ty < out.height; ++ty)
        for (int tx = 0; tx < out.width; ++tx) {
            // The source's left column becomes the top row, read bottom to top.
            const uchar* source = at(ty, height - 1 - tx);
            // The output is row-major with three bytes per pixel. For a source 2 wide and 3 high,
            // out(0, 0) takes source(0, 2), the bottom-left pixel.
            uchar* pixel = target + (static_cast<qsizetype>(ty) * out.width + tx) * 3;
            pixel[0] = source[0];
            pixel[1] = source[1];
            pixel[2] = source[2];
        }
    return out;
}

Raster render(const QString& pdfPath, int page, int dpi) {
    // The directory and the PPM inside it are removed when the function returns, after the pixels
    // have been read.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    // -cropbox renders only the crop box, and -singlefile makes pdftoppm write prefix.ppm with no
    // page-number suffix.
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-cropbox"),
                   QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                   QStringLiteral("-singlefile"), pdfPath, prefix});
    // A run longer than 60 s or a non-zero exit status gives a default Raster.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    const PackedPixels pixels = readPackedPixels(prefix + QStringLiteral(".ppm"), QImage::Format_RGB888);
    Raster raster;
    raster.width = pixels.width;
    raster.height = pixels.height;
    raster.rgb = pixels.bytes;
    return raster;
}

qint64 differingPixels(const Raster& a, const Raster& b, int tolerance) {
    // When the sizes match and a is not null, b has the same nonzero size, so one null check
    // covers both.
    if (a.width != b.width || a.height != b.height || a.isNull())
        return -1;
    qint64 count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uchar* p = a.at(x, y);
            const uchar* q = b.at(x, y);
            // The tolerance applies to each channel separately: with tolerance 2, (255,255,255)
            // against (252,255,255) counts as differing.
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance ||
                std::abs(p[2] - q[2]) > tolerance)
                ++count;
        }
    return count;
}

qint64 nonWhitePixels(const Raster& image, int x, int y, int w, int h) {
    qint64 count = 0;
    // The rectangle is clipped to the image: x = -5 with w = 20 covers columns 0 to 14.
    for (int row = std::max(y, 0); row < y + h && row < image.height; ++row)
        for (int col = std::max(x, 0); col < x + w && col < image.width; ++col) {
            const uchar* p = image.at(col, row);
            if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                ++count;
        }
    return count;
}

std::optional<PageBoxes> pdfinfoBoxes(const QString& pdfPath, int page) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"),
                  {QStringLiteral("-box"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                   QString::number(page), pdfPath});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    PageBoxes boxes;
    bool media = false, crop = false, rot = false;
    const QString number = QStringLiteral("\\s+(-?[0-9.]+)");
    // %1 becomes the page number and %2 the number pattern, repeated four times, so capture 1 is
    // the box name and captures 2 to 5 are its coordinates.
    const QRegularExpression boxLine(
        QStringLiteral("^Page\\s+%1\\s+(MediaBox|CropBox):%2%2%2%2").arg(page).arg(number),
        QRegularExpression::MultilineOption);
    auto it = boxLine.globalMatch(text);
    // If a box appears more than once, the last line read wins.
    while (it.hasNext()) {
        const auto m = it.next();
        const double v0 = m.captured(2).toDouble(), v1 = m.captured(3).toDouble(),
                     v2 = m.captured(4).toDouble(), v3 = m.captured(5).toDouble();
        if (m.captured(1) == QLatin1String("MediaBox")) {
            boxes.mediaX0 = v0, boxes.mediaY0 = v1, boxes.mediaX1 = v2, boxes.mediaY1 = v3;
            media = true;
        } else {
            boxes.cropX0 = v0, boxes.cropY0 = v1, boxes.cropX1 = v2, boxes.cropY1 = v3;
            crop = true;
        }
    }
    const QRegularExpression rotLine(QStringLiteral("^Page\\s+%1\\s+rot:\\s+(-?[0-9]+)").arg(page),
                                     QRegularExpression::MultilineOption);
    const auto m = rotLine.match(text);
    if (m.hasMatch()) {
        boxes.rotation = m.captured(1).toInt();
        rot = true;
    }
    // A result is returned only when the media box, the crop box and the rotation were all found.
    if (!media || !crop || !rot)
        return std::nullopt;
    return boxes;
}

int pdfinfoPageCount(const QString& pdfPath) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdfPath});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+([0-9]+)"),
                                   QRegularExpression::MultilineOption);
    const auto m = pages.match(QString::fromUtf8(process.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace PdfFixture
