#pragma once

#include "gray_render.h"

#include <QByteArray>
#include <QPointF>
#include <QRect>
#include <QString>

#include <optional>

// Measures the L mark of l_mark_pdf.h on a printed page at 600 dpi: its size
// within 0.2 mm (5 px), where it lies, and which way round it is. A 1 % scale
// error moves the bar's end by 24 px; a square could not show a quarter turn.
namespace PdfFixture {

inline constexpr int lMarkDpi = 600;
inline constexpr double lMarkTolerancePx = 5.0; // 0.2 mm at 600 dpi

// Lengths at lMarkDpi.
double pxFromMm(double mm);
double pxFromPoints(double points);

// How the mark shows on the page as rendered.
enum class LMarkTurn {
    Upright,      // as drawn: the bar along the top, the leg down from its left end
    QuarterLeft,  // a quarter turn anticlockwise: the bar down the left side, the leg along the bottom
    QuarterRight, // a quarter turn clockwise: the bar down the right side, the leg along the top
};

struct LMarkExpectation {
    LMarkTurn turn = LMarkTurn::Upright;
    // Where the top-left corner of the mark's box lies, in points from the
    // page's top-left corner as rendered; not checked when absent.
    std::optional<QPointF> at;
    // The mark's lengths along the rendered page's x and y axes as a fraction
    // of the drawn ones (a print with a calibration applied).
    double scaleX = 1.0;
    double scaleY = 1.0;
};

struct LMarkReading {
    QRect box;       // the dark pixels' box at lMarkDpi on the whole page; null without ink
    QString problem; // empty when the mark is as expected
};

QString describeBox(const QRect& box);

// Checks the mark on a render at lMarkDpi of a page, or of the part of it
// whose top-left pixel is the page's pixel `origin`; `box` is the dark pixels'
// box in page pixels. Returns what is wrong, or an empty text.
QString checkLMark(const GrayRaster& image, const QRect& box, const LMarkExpectation& expected,
                   QPoint origin = {});

// Finds the ink of page `page` (1-based) on a render at 72 dpi, renders only
// that part at lMarkDpi and checks it as the mark. Ink anywhere else on the
// page widens the box and fails the check.
LMarkReading readLMark(const QString& pdfPath, int page, const LMarkExpectation& expected);
// The same for PDF bytes.
LMarkReading readLMark(const QByteArray& pdf, int page, const LMarkExpectation& expected);

} // namespace PdfFixture
