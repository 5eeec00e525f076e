#include "shown_page.h"

#include "pdf/page_copy.h"
#include "viewer/preview_page_file.h"

#include <QImage>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ShownPage {
namespace {

// Enough pixels for a page number or a line of text to count, few enough that
// trying a handful of pages costs little next to opening the print screen.
constexpr int compareLongSide = 360;
// Pages tried on either side of the viewer's number: damage that drops,
// repeats or loops kids moves the numbering by a few pages, not by hundreds.
constexpr int searchReach = 16;

QString notFoundMessage(int viewerIndex) {
    return QStringLiteral("Page %1 cannot be printed: this document is damaged and the page shown "
                          "cannot be found in it. Open the document again or print another page.")
        .arg(viewerIndex + 1);
}

bool similarShape(QSizeF a, QSizeF b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return std::abs(a.width() / a.height() - b.width() / b.height()) <= 0.01 * (a.width() / a.height());
}

// The engine's copy of page `index` in grey at `size`, or a null image.
QImage renderCopy(OpenedPdf& engine, int index, QSizeF viewerPoints, QSize size) {
    QByteArray bytes;
    try {
        bytes = PdfEngine::buildPageCopy(engine, index);
    } catch (const PdfError&) {
        return {}; // a page the engine cannot copy is not a candidate
    }
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return {};
    QPdfDocument copy;
    if (copy.load(file.fileName()) != QPdfDocument::Error::None || copy.pageCount() != 1)
        return {};
    // The copy carries a /UserUnit scaled into points, so only the shape is compared.
    if (!similarShape(copy.pagePointSize(0), viewerPoints))
        return {};
    return renderGrey(copy, 0, size);
}

} // namespace

QSize renderSize(QSizeF pagePoints, int longSide) {
    if (pagePoints.isEmpty())
        return {};
    const double scale = longSide / std::max(pagePoints.width(), pagePoints.height());
    return QSize(std::max(1, qRound(pagePoints.width() * scale)),
                 std::max(1, qRound(pagePoints.height() * scale)));
}

QImage renderGrey(QPdfDocument& document, int index, QSize size) {
    if (size.isEmpty())
        return {};
    const QImage rendered = document.render(index, size).convertToFormat(QImage::Format_ARGB32);
    if (rendered.isNull() || rendered.size() != size)
        return {};
    // Qt PDF leaves unpainted pixels transparent: put the page on white paper.
    QImage grey(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            out[x] = static_cast<uchar>((qGray(in[x]) * alpha + 255 * (255 - alpha)) / 255);
        }
    }
    return grey;
}

bool rendersAlike(const QImage& first, const QImage& second) {
    if (first.isNull() || first.size() != second.size() || first.format() != QImage::Format_Grayscale8 ||
        second.format() != QImage::Format_Grayscale8)
        return false;
    long long differing = 0;
    long long inked = 0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar* a = first.constScanLine(y);
        const uchar* b = second.constScanLine(y);
        for (int x = 0; x < first.width(); ++x) {
            if (std::abs(a[x] - b[x]) > 48)
                ++differing;
            if (std::min(a[x], b[x]) < 160)
                ++inked;
        }
    }
    return differing <= 4 + inked / 100;
}

int engineIndex(OpenedPdf& engine, QPdfDocument& viewer, int viewerIndex) {
    const int engineCount = engine.pageCount();
    const int viewerCount = viewer.pageCount();
    // Equal counts prove nothing: a tree with a loop or a repeated kid can give
    // both readers the same number of pages in a different order. So the page is
    // always compared; on a sound document the first try matches.
    if (viewerIndex < 0 || viewerIndex >= viewerCount)
        throw NotFound(notFoundMessage(viewerIndex));

    const QSizeF viewerPoints = viewer.pagePointSize(viewerIndex);
    const QSize size = renderSize(viewerPoints, compareLongSide);
    const QImage shown = renderGrey(viewer, viewerIndex, size);
    if (shown.isNull())
        throw NotFound(notFoundMessage(viewerIndex));
    // Nearest first: the same number, then one page either way, and so on.
    for (int distance = 0; distance <= searchReach; ++distance) {
        const int tried[] = {viewerIndex - distance, viewerIndex + distance};
        for (int k = 0; k < (distance == 0 ? 1 : 2); ++k) {
            const int index = tried[k];
            if (index >= 0 && index < engineCount &&
                rendersAlike(shown, renderCopy(engine, index, viewerPoints, size)))
                return index;
        }
    }
    throw NotFound(notFoundMessage(viewerIndex));
}

QString writePageFile(OpenedPdf& source, const QString& shownFile, int shownIndex) {
    QPdfDocument shown;
    // A file Qt PDF cannot open is not what the viewer shows: number as the engine does.
    if (shown.load(shownFile) != QPdfDocument::Error::None)
        return PreviewPageFile::write(source, shownIndex);
    return PreviewPageFile::write(source, engineIndex(source, shown, shownIndex));
}

} // namespace ShownPage
