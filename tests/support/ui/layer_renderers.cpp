/*
 * Renders one page of a PDF file to a QImage, either in process with Qt PDF or with pdftoppm,
 * Ghostscript or mutool writing into a temporary directory, and puts every result on opaque white.
 * largestDifference then compares two such renders cell by cell by mean grey, so a test can name
 * the region where renderers disagree.
 */
#include "layer_renderers.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QProcess>
#include <QTemporaryDir>

namespace LayerRenderers {
namespace {

// Drawing onto opaque white makes transparent parts of a render compare as white rather than by
// their alpha.
QImage onWhite(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

// Waits up to 60 seconds; a timeout, crash or non-zero exit puts the program's stderr into error
// and returns a null image. The output file is read only after the process has ended.
QImage runTool(const QString& program, const QStringList& arguments, const QString& output, QString* error) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    QImage image(output);
    if (image.isNull())
        *error = program + QStringLiteral(" wrote no readable image");
    return image.isNull() ? image : onWhite(image);
}

} // namespace

QStringList names() {
    return {QStringLiteral("Qt PDF"), QStringLiteral("pdftoppm"), QStringLiteral("Ghostscript"),
            QStringLiteral("mutool")};
}

// The temporary directory lives until this function returns, after runTool has read the image, and
// is removed with everything in it.
QImage render(const QString& renderer, const QString& pdfPath, int page, int dpi, QString* error) {
    QTemporaryDir dir;
    const QString n = QString::number(page), r = QString::number(dpi);
    if (renderer == QLatin1String("Qt PDF")) {
        QPdfDocument document;
        if (document.load(pdfPath) != QPdfDocument::Error::None) {
            *error = QStringLiteral("Qt PDF cannot open ") + pdfPath;
            return {};
        }
        // Qt PDF counts pages from 0; the point size scales by dpi / 72, so a 612 x 792 page at
        // 150 dpi gives 1275 x 1650.
        const QSize size = (document.pagePointSize(page - 1) * dpi / 72.0).toSize();
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        return onWhite(document.render(page - 1, size, options));
    }
    if (renderer == QLatin1String("pdftoppm")) {
        // With -singlefile pdftoppm appends ".ppm" to the prefix without a page number, which is
        // the name read back.
        const QString prefix = dir.filePath(QStringLiteral("page"));
        return runTool(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"), r, QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                        QStringLiteral("-singlefile"), pdfPath, prefix},
                       prefix + QStringLiteral(".ppm"), error);
    }
    if (renderer == QLatin1String("Ghostscript")) {
        const QString out = dir.filePath(QStringLiteral("page.ppm"));
        return runTool(QStringLiteral("gs"),
                       {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                        QStringLiteral("-dNOPAUSE"), QStringLiteral("-dPrinted"),
                        QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r") + r,
                        QStringLiteral("-dFirstPage=") + n, QStringLiteral("-dLastPage=") + n,
                        QStringLiteral("-o"), out, pdfPath},
                       out, error);
    }
    if (renderer == QLatin1String("mutool")) {
        const QString out = dir.filePath(QStringLiteral("page.pnm"));
        // mutool takes the page number after the file name; -c rgb gives a colour PNM.
        return runTool(QStringLiteral("mutool"),
                       {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), r,
                        QStringLiteral("-c"), QStringLiteral("rgb"), QStringLiteral("-o"), out, pdfPath, n},
                       out, error);
    }
    *error = QStringLiteral("unknown renderer ") + renderer;
    return {};
}

// Only whole cells inside both images are compared, so a partial cell at the right or bottom is
// skipped. A cell black in a and white in b gives 255 * cell² / cell² = 255. `where` is written
// only when a cell exceeds the running largest, so identical images return 0 and leave it
// untouched.
int largestDifference(const QImage& a, const QImage& b, int cell, QString* where) {
    int largest = 0;
    for (int y = 0; y + cell <= b.height() && y + cell <= a.height(); y += cell)
        for (int x = 0; x + cell <= b.width() && x + cell <= a.width(); x += cell) {
            long sumA = 0, sumB = 0;
            for (int j = y; j < y + cell; ++j)
                for (int i = x; i < x + cell; ++i) {
                    sumA += qGray(a.pixel(i, j));
                    sumB += qGray(b.pixel(i, j));
                }
            const int difference = int(qAbs(sumA - sumB) / (cell * cell));
            if (difference > largest) {
                largest = difference;
                *where = QStringLiteral("%1,%2").arg(x).arg(y);
            }
        }
    return largest;
}

} // namespace LayerRenderers
