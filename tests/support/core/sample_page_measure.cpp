#include "sample_page_measure.h"

#include "gray_render.h"
#include "l_mark_measure.h"
#include "pdf_fixture_render.h"

#include <QList>
#include <QStringList>

#include <cmath>

namespace PdfFixture {
namespace {

constexpr double frameInset = 36; // pt from each edge to the frame's line
constexpr double tickStep = 72;   // pt between the ticks
constexpr double tickLength = 18; // pt in from the edge

QString positions(const QList<double>& runs) {
    QStringList texts;
    for (double run : runs)
        texts << QString::number(run, 'f', 1);
    return texts.join(QStringLiteral(", "));
}

// A line across the page `y` pt from the top, or down it `x` pt from the left,
// one pixel thick at lMarkDpi: the centres of its dark runs.
QList<double> row(const QString& path, int page, const QSizeF& size, double y) {
    const QRect strip(0, qRound(pxFromPoints(y)), qRound(pxFromPoints(size.width())), 1);
    return darkRunsInRow(renderGrayRegion(path, page, lMarkDpi, strip), 0);
}
QList<double> column(const QString& path, int page, const QSizeF& size, double x) {
    const QRect strip(qRound(pxFromPoints(x)), 0, 1, qRound(pxFromPoints(size.height())));
    return darkRunsInColumn(renderGrayRegion(path, page, lMarkDpi, strip), 0);
}

// Away from the ticks: at least a quarter inch from a whole inch.
double clearOfTicks(double at) {
    const double offset = std::fmod(at, tickStep);
    return offset < 18 || offset > tickStep - 18 ? at + 36 : at;
}

bool near(double actual, double expected) {
    return std::abs(actual - expected) <= lMarkTolerancePx;
}

// The frame's two sides and nothing else on the line.
QString frameSides(const QList<double>& runs, double length, const QString& line) {
    const double first = pxFromPoints(frameInset), last = pxFromPoints(length - frameInset);
    if (runs.size() != 2 || !near(runs[0], first) || !near(runs[1], last))
        return QStringLiteral("%1: ink at %2 px, the frame expected at %3 and %4 px")
            .arg(line, positions(runs))
            .arg(first, 0, 'f', 1)
            .arg(last, 0, 'f', 1);
    return QString();
}

} // namespace

QString checkSamplePage(const QString& pdfPath, int page, const QSizeF& size) {
    const std::optional<PageBoxes> boxes = pdfinfoBoxes(pdfPath, page);
    if (!boxes)
        return QStringLiteral("page %1 cannot be read").arg(page);
    const bool turned = boxes->rotation % 180 != 0;
    const QSizeF shown =
        turned ? QSizeF(boxes->height(), boxes->width()) : QSizeF(boxes->width(), boxes->height());
    if (std::abs(shown.width() - size.width()) > 0.5 || std::abs(shown.height() - size.height()) > 0.5)
        return QStringLiteral("page %1 is %2 x %3 pt, not %4 x %5")
            .arg(page)
            .arg(shown.width())
            .arg(shown.height())
            .arg(size.width())
            .arg(size.height());
    // Across, below the large page number in the middle; down, right of the captions.
    const double y = clearOfTicks(size.height() / 2 + 18), x = clearOfTicks(size.width() - 54);
    QString problem = frameSides(row(pdfPath, page, size, y), size.width(), QStringLiteral("across"));
    if (problem.isEmpty())
        problem = frameSides(column(pdfPath, page, size, x), size.height(), QStringLiteral("down"));
    if (!problem.isEmpty())
        return QStringLiteral("page %1, %2").arg(page).arg(problem);
    // The ticks: one every inch down the left edge, none down the right.
    const QList<double> left = column(pdfPath, page, size, tickLength / 2);
    int ticks = 0;
    for (double run : left) {
        const double inches = run / pxFromPoints(tickStep);
        if (!near(run, pxFromPoints(std::round(inches) * tickStep)))
            return QStringLiteral("page %1: ink at %2 px down the left edge, off the inch ticks")
                .arg(page)
                .arg(run);
        ++ticks;
    }
    const int inside = static_cast<int>(std::ceil(size.height() / tickStep)) - 1; // short of both edges
    if (ticks < inside)
        return QStringLiteral("page %1: %2 ticks down the left edge, expected at least %3")
            .arg(page)
            .arg(ticks)
            .arg(inside);
    const QList<double> right = column(pdfPath, page, size, size.width() - tickLength / 2);
    if (!right.isEmpty())
        return QStringLiteral("page %1 is turned or mirrored: ink at %2 px down the right edge")
            .arg(page)
            .arg(positions(right));
    return QString();
}

} // namespace PdfFixture
