/*
 * Measures the L mark at lMarkDpi in two passes. readLMark first renders the page at 72 dpi to
 * find where the ink lies. It then renders only that stretch, plus a margin, at high resolution
 * and hands the ink's box in page pixels to checkLMark. checkLMark compares the box's size with
 * the lengths expected for the turn and scales. It then probes pixels that must be ink or paper to
 * catch turns and mirrors, and finally checks the box's corner when a position is expected. The
 * first failed test's text is returned, and an empty text means the mark passed.
 */
#include "l_mark_measure.h"

#include "l_mark_pdf.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QtMath>

#include <cmath>

namespace PdfFixture {
namespace {

// A difference of exactly lMarkTolerancePx still counts as near.
bool near(double actual, double expected) {
    return std::abs(actual - expected) <= lMarkTolerancePx;
}

} // namespace

// For example, 100 mm gives 2362.2 px and 40 mm gives 944.9 px; likewise, for pxFromPoints, 72 pt
// gives 600 px.
double pxFromMm(double mm) {
    return mm * lMarkDpi / 25.4;
}

double pxFromPoints(double points) {
    return points * lMarkDpi / 72.0;
}

QString describeBox(const QRect& box) {
    if (box.isNull())
        return QStringLiteral("no ink");
    return QStringLiteral("%1 x %2 px at (%3, %4)")
        .arg(box.width())
        .arg(box.height())
        .arg(box.left())
        .arg(box.top());
}

QString checkLMark(const GrayRaster& image, const QRect& box, const LMarkExpectation& expected,
                   QPoint origin) {
    if (box.isNull())
        return QStringLiteral("no mark");
    // At scale 1 an upright box must be 2362.2 x 944.9 px, and either quarter turn swaps the two
    // sides.
    const double sx = expected.scaleX, sy = expected.scaleY;
    const double bar = pxFromMm(lMarkBarMm), leg = pxFromMm(lMarkLegMm);
    const double halfThickness = pxFromMm(lMarkThicknessMm / 2);
    // The mark's middle and a point well off it along each arm, scaled as the lengths are.
    const double barMiddle = pxFromMm(lMarkBarMm / 2), legMiddle = pxFromMm(lMarkLegMm * 3 / 4);
    // QRect's right() and bottom() are the last pixels inside the box, one less than left + width
    // and top + height.
    const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    double width = 0, height = 0;
    QList<QPointF> ink, paper;
    // The ink probes sit on the bar's middle and on the leg three quarters along. The paper probes
    // sit where a mirrored or half-turned mark would put the leg, and inside the box's span beside
    // the bar. For Upright, a mirror inks the point under the bar's right end, and a half turn
    // leaves the top middle empty.
    switch (expected.turn) {
    case LMarkTurn::Upright:
        width = bar * sx;
        height = leg * sy;
        ink = {{left + barMiddle * sx, top + halfThickness * sy},
               {left + halfThickness * sx, top + legMiddle * sy}};
        paper = {{right - halfThickness * sx, top + legMiddle * sy},
                 {left + barMiddle * sx, top + legMiddle * sy}};
        break;
    case LMarkTurn::QuarterLeft:
        width = leg * sx;
        height = bar * sy;
        ink = {{left + halfThickness * sx, top + barMiddle * sy},
               {left + legMiddle * sx, bottom - halfThickness * sy}};
        paper = {{left + legMiddle * sx, top + halfThickness * sy},
                 {left + legMiddle * sx, top + barMiddle * sy}};
        break;
    case LMarkTurn::QuarterRight:
        width = leg * sx;
        height = bar * sy;
        ink = {{right - halfThickness * sx, top + barMiddle * sy},
               {right - legMiddle * sx, top + halfThickness * sy}};
        paper = {{right - legMiddle * sx, bottom - halfThickness * sy},
                 {right - legMiddle * sx, top + barMiddle * sy}};
        break;
    }
    if (!near(box.width(), width) || !near(box.height(), height))
        return QStringLiteral("the mark is %1, expected %2 x %3 px")
            .arg(describeBox(box))
            .arg(width, 0, 'f', 1)
            .arg(height, 0, 'f', 1);
    // Probes are in page pixels, and subtracting origin maps them into the cropped render. A probe
    // outside the render reads as paper, which fails an ink probe and passes a paper probe. Dark
    // means a value below 128.
    const auto dark = [&](const QPointF& p) {
        const int x = qRound(p.x()) - origin.x(), y = qRound(p.y()) - origin.y();
        return x >= 0 && y >= 0 && x < image.width && y < image.height && image.at(x, y) < 128;
    };
    for (const QPointF& p : ink)
        if (!dark(p))
            return QStringLiteral("the mark (%1) is turned or mirrored: nothing at (%2, %3)")
                .arg(describeBox(box))
                .arg(p.x(), 0, 'f', 0)
                .arg(p.y(), 0, 'f', 0);
    for (const QPointF& p : paper)
        if (dark(p))
            return QStringLiteral("the mark (%1) is turned or mirrored: ink at (%2, %3)")
                .arg(describeBox(box))
                .arg(p.x(), 0, 'f', 0)
                .arg(p.y(), 0, 'f', 0);
    if (expected.at) {
        // A position of (72, 72) pt requires the box's top-left corner within 5 px of (600, 600).
        const double x = pxFromPoints(expected.at->x()), y = pxFromPoints(expected.at->y());
        if (!near(box.left(), x) || !near(box.top(), y))
            return QStringLiteral("the mark is %1, expected at (%2, %3)")
                .arg(describeBox(box))
                .arg(x, 0, 'f', 1)
                .arg(y, 0, 'f', 1);
    }
    return QString();
}

LMarkReading readLMark(const QString& pdfPath, int page, const LMarkExpectation& expected) {
    LMarkReading reading;
    const GrayRaster overview = renderGray(pdfPath, page, 72);
    if (overview.isNull()) {
        reading.problem = QStringLiteral("page %1 could not be rendered").arg(page);
        return reading;
    }
    const QRect ink = darkBounds(overview);
    if (ink.isNull()) {
        reading.problem = QStringLiteral("page %1 carries no mark").arg(page);
        return reading;
    }
    // The ink's box and a few points around it (edges lighter than mid-grey at 72 dpi).
    const double scale = lMarkDpi / 72.0;
    constexpr int spare = 4; // points
    const QRect pagePixels(0, 0, qRound(overview.width * scale), qRound(overview.height * scale));
    // The region spans ink.left() - 4 to ink.right() + 1 + 4 in overview pixels, floored or ceiled
    // to page pixels and clipped to the page. Ink from x 72 to 354 gives page pixels 566 to 2991.
    const QRect region =
        QRect(QPoint(qFloor((ink.left() - spare) * scale), qFloor((ink.top() - spare) * scale)),
              QPoint(qCeil((ink.right() + 1 + spare) * scale) - 1,
                     qCeil((ink.bottom() + 1 + spare) * scale) - 1))
            .intersected(pagePixels);
    const GrayRaster image = renderGrayRegion(pdfPath, page, lMarkDpi, region);
    if (image.isNull()) {
        reading.problem = QStringLiteral("page %1 could not be rendered at %2 dpi").arg(page).arg(lMarkDpi);
        return reading;
    }
    const QRect box = darkBounds(image);
    // The box found in the crop is moved back into page pixels, the form checkLMark takes along
    // with the crop's origin.
    reading.box = box.isNull() ? QRect() : box.translated(region.topLeft());
    reading.problem = checkLMark(image, reading.box, expected, region.topLeft());
    return reading;
}

LMarkReading readLMark(const QByteArray& pdf, int page, const LMarkExpectation& expected) {
    // The directory and its file are removed when dir goes out of scope, after the path overload
    // has returned.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("measured.pdf"));
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        LMarkReading reading;
        reading.problem = QStringLiteral("the document could not be written for measuring");
        return reading;
    }
    // Closing flushes the bytes before the file is rendered from its path.
    file.close();
    return readLMark(path, page, expected);
}

} // namespace PdfFixture
