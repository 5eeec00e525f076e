/*
 * Builds the one-page printer calibration sheet as PDF bytes. layoutFor turns the paper size
 * (inches) and the printer's margins into millimetre positions and whole-centimetre ruler lengths,
 * and checkFits rejects papers on which the rulers or the inch square would not fit. build then
 * draws every mark through a Canvas, which only collects content-stream operators in a string.
 * QPDF is touched only at the end, inside withPdfErrors, where the string becomes the page's
 * content with Helvetica registered as /F1.
 */
#include "calibration_sheet.h"

#include "content_operands.h"
#include "opened_pdf.h"
#include "page_drawing.h"
#include "pdf_error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace CalibrationSheet {
namespace {

// 72 points per inch over 25.4 mm per inch, about 2.8346, so 100 mm becomes about 283.46 points.
constexpr double pointsPerMm = 72.0 / 25.4;
constexpr double mmPerInch = 25.4;

// Draws in millimetres from the sheet's top-left corner, y downwards.
class Canvas {
public:
    // The height is needed up front because PDF y runs upwards from the bottom edge and every y is
    // flipped against it.
    explicit Canvas(double heightMm) : m_heightMm(heightMm) {}

    // Taken in points, not converted, and it stays in force for every stroke until the next call.
    void lineWidth(double points) { m_out += pdfCoordinate(points) + " w\n"; }
    void line(double x1, double y1, double x2, double y2) {
        // Each segment is its own path: move, line, stroke.
        m_out += pdfCoordinate(x(x1)) + ' ' + pdfCoordinate(y(y1)) + " m " + pdfCoordinate(x(x2)) + ' ' +
                 pdfCoordinate(y(y2)) + " l S\n";
    }
    void rectangle(double left, double top, double width, double height) {
        // The PDF re operator takes the lower-left corner, so the flipped y is that of the bottom
        // edge, top + height. Width and height are only scaled. Example on a 297 mm sheet: top 50
        // and height 100 give y = (297 - 150) × 2.8346 ≈ 416.69 points.
        m_out += pdfCoordinate(x(left)) + ' ' + pdfCoordinate(y(top + height)) + ' ' +
                 pdfCoordinate(width * pointsPerMm) + ' ' + pdfCoordinate(height * pointsPerMm) + " re S\n";
    }
    // Text whose baseline starts at (left, baseline).
    void text(double left, double baseline, double sizePoints, const QString& content) {
        // Each call opens its own BT/ET block, so Td positions from the page origin. /F1 must be
        // among the page's font resources, which build provides. Characters outside Latin-1 print
        // as "?".
        m_out += "BT /F1 " + pdfCoordinate(sizePoints) + " Tf " + pdfCoordinate(x(left)) + ' ' +
                 pdfCoordinate(y(baseline)) + " Td " + pdfLatin1Text(content.toStdU16String()) + " Tj ET\n";
    }
    // Text centred on `centre`.
    void centredText(double centre, double baseline, double sizePoints, const QString& content) {
        // Helvetica digits are 0.556 em wide; labels are digits and a few letters.
        const double widthMm = content.size() * 0.556 * sizePoints / pointsPerMm;
        // Example: "100" at 6 pt is estimated at 3 × 0.556 × 6 / 2.8346 ≈ 3.53 mm wide, so it
        // starts about 1.77 mm left of the centre.
        text(centre - widthMm / 2.0, baseline, sizePoints, content);
    }
    const std::string& content() const { return m_out; }

private:
    double x(double mm) const { return mm * pointsPerMm; }
    // Flips against the sheet height: y(30) on a 297 mm sheet is 267 × 2.8346 ≈ 756.85 points from
    // the bottom.
    double y(double mm) const { return (m_heightMm - mm) * pointsPerMm; }

    double m_heightMm;
    std::string m_out;
};

// Tick lengths in millimetres.
double millimetreTick(int mm) {
    // Every 10 mm gets 5 mm and every other 5 mm gets 3.5 mm, so 15 gives 3.5 and 17 gives 2.
    return mm % 10 == 0 ? 5.0 : (mm % 5 == 0 ? 3.5 : 2.0);
}
// Counted in sixteenths of an inch: a whole inch gets 5, a half 3.5, a quarter 2.5, an eighth 2,
// any other sixteenth 1.5. For example 24 (1.5 in) fails the first test and passes the second,
// giving 3.5.
double sixteenthTick(int sixteenths) {
    if (sixteenths % 16 == 0)
        return 5.0;
    if (sixteenths % 8 == 0)
        return 3.5;
    if (sixteenths % 4 == 0)
        return 2.5;
    if (sixteenths % 2 == 0)
        return 2.0;
    return 1.5;
}

// A ruler along one axis. `along(t, d)` gives the point at distance t from the
// first end bar and d off the ruler's line (positive: the millimetre side).
template <typename Point> void drawRuler(Canvas& canvas, double lengthMm, Point point) {
    // Maps ruler coordinates to sheet millimetres through the caller's `point` before drawing, so
    // one routine serves both orientations.
    auto line = [&](double t1, double d1, double t2, double d2) {
        const auto [x1, y1] = point(t1, d1);
        const auto [x2, y2] = point(t2, d2);
        canvas.line(x1, y1, x2, y2);
    };
    canvas.lineWidth(0.3);
    line(0, 0, lengthMm, 0);
    // Millimetre ticks run from 1 to one short of the length, so none is drawn where the end bars
    // stand.
    const int millimetres = static_cast<int>(std::lround(lengthMm));
    for (int mm = 1; mm < millimetres; ++mm)
        line(mm, 0, mm, millimetreTick(mm));
    // Inch ticks go on the negative side of the line. The tiny addend keeps an exact whole count
    // from flooring one short through rounding error. Example: 200 mm gives 200 / 25.4 × 16 ≈
    // 125.98, so 125 ticks, the last at about 196.85 mm.
    const int sixteenths = static_cast<int>(std::floor(lengthMm / mmPerInch * 16.0 + 1e-9));
    for (int s = 1; s <= sixteenths; ++s)
        line(s * mmPerInch / 16.0, 0, s * mmPerInch / 16.0, -sixteenthTick(s));
    // The end bars are drawn last, twice as thick, reaching endBarReachMm to both sides of the
    // line.
    canvas.lineWidth(0.6);
    line(0, -endBarReachMm, 0, endBarReachMm);
    line(lengthMm, -endBarReachMm, lengthMm, endBarReachMm);
}

double toMm(double points) {
    return points / pointsPerMm;
}

// Both rulers must be at least 100 mm, and the inch square's bottom and right edges must lie
// inside the bottom and right margins. Each ruler's first end bar must also lie more than 4 mm
// before the other ruler's line. Layout keeps its margins in points, hence toMm.
void checkFits(const Layout& layout) {
    const bool fits =
        layout.acrossLengthMm >= 100 && layout.alongLengthMm >= 100 &&
        layout.inchSquareTopMm + inchSquareMm <= layout.paperHeightMm - toMm(layout.margins.bottom) &&
        layout.inchSquareLeftMm + inchSquareMm <= layout.paperWidthMm - toMm(layout.margins.right) &&
        layout.acrossStartMm < rulerLineMm - 4 && layout.alongStartMm < rulerLineMm - 4;
    if (!fits)
        throw PdfError(QStringLiteral("The paper is too small for the calibration sheet"));
}

QString millimetres(double mm) {
    // Whole values print without a decimal and others with one: 200 gives "200 mm", 215.9 gives
    // "215.9 mm".
    return QString::number(mm, 'f', mm == std::round(mm) ? 0 : 1) + QStringLiteral(" mm");
}

} // namespace

// Paper sizes are in inches, hence × 25.4. A margin counts only when the printer reported margins
// and it converts to a finite value; it is then raised to at least smallestMarginMm. Otherwise
// every side takes defaultMarginMm.
Layout layoutFor(const PaperSize& paper, const Tiling::PaperMargins& margins) {
    Layout layout;
    layout.paperWidthMm = paper.width * mmPerInch;
    layout.paperHeightMm = paper.height * mmPerInch;
    const auto kept = [&](double points) {
        const double mm = toMm(points);
        return margins.reported && std::isfinite(mm) ? std::max(mm, smallestMarginMm) : defaultMarginMm;
    };
    const double left = kept(margins.left), top = kept(margins.top), right = kept(margins.right),
                 bottom = kept(margins.bottom);
    layout.margins = Tiling::PaperMargins{left * pointsPerMm, top * pointsPerMm, right * pointsPerMm,
                                          bottom * pointsPerMm, margins.reported};
    // Half a millimetre to spare at each end for the end bars' own width.
    const auto rulerLength = [](double free) { return std::floor((free - 1.0) / 10.0) * 10.0; };
    const double freeAcross = layout.paperWidthMm - left - right;
    const double freeAlong = layout.paperHeightMm - top - bottom;
    layout.acrossLengthMm = rulerLength(freeAcross);
    // The spare space is split evenly on both sides: in the Letter example the ruler starts at
    // 6.35 + 3.2 / 2 = 7.95 mm.
    layout.acrossStartMm = left + (freeAcross - layout.acrossLengthMm) / 2.0;
    layout.alongLengthMm = rulerLength(freeAlong);
    layout.alongStartMm = top + (freeAlong - layout.alongLengthMm) / 2.0;
    return layout;
}

QByteArray build(const PaperSize& paper, const Stamp& stamp, const Tiling::PaperMargins& margins) {
    const Layout layout = layoutFor(paper, margins);
    // The fit is checked before any drawing, so a paper that is too small throws before any QPDF
    // work is done.
    checkFits(layout);
    const double w = layout.paperWidthMm;
    const double h = layout.paperHeightMm;
    Canvas canvas(h);

    // Across the feed: along the top, millimetres below the line, inches above.
    drawRuler(canvas, layout.acrossLengthMm, [&](double t, double d) {
        // t runs rightwards from the first end bar. d is added to y, so positive d (millimetre
        // ticks) lies below the line.
        return std::pair{layout.acrossStartMm + t, rulerLineMm + d};
    });
    // Along the feed: down the left side, millimetres to the right, inches to the left.
    drawRuler(canvas, layout.alongLengthMm, [&](double t, double d) {
        // Here d is added to x, so millimetre ticks point right and inch ticks left, while t runs
        // down the page.
        return std::pair{rulerLineMm + d, layout.alongStartMm + t};
    });
    // Labels stand at each whole centimetre short of the far end bar, 8 mm below the line, beyond
    // the 5 mm ticks. Example with a start at 7.95 mm: 17.95 and 27.95 lie within rulerLineMm + 4
    // = 34 and are skipped, so 30 is the first label drawn.
    for (int cm = 1; cm * 10 < layout.acrossLengthMm; ++cm)
        if (layout.acrossStartMm + cm * 10 > rulerLineMm + 4) // clear of the along ruler
            canvas.centredText(layout.acrossStartMm + cm * 10, rulerLineMm + 8, 6, QString::number(cm * 10));
    // Inch numbers sit 6.5 mm above the line, on the inch-tick side.
    for (int inch = 1; inch * mmPerInch < layout.acrossLengthMm; ++inch)
        if (layout.acrossStartMm + inch * mmPerInch > rulerLineMm + 4)
            canvas.centredText(layout.acrossStartMm + inch * mmPerInch, rulerLineMm - 6.5, 6,
                               QString::number(inch));
    // Along-ruler labels are left-aligned 6 mm right of the line, with the baseline 0.8 mm below
    // the tick. Positions within 4 mm past the across ruler's line are skipped.
    for (int cm = 1; cm * 10 < layout.alongLengthMm; ++cm)
        if (layout.alongStartMm + cm * 10 > rulerLineMm + 4)
            canvas.text(rulerLineMm + 6, layout.alongStartMm + cm * 10 + 0.8, 6, QString::number(cm * 10));
    // Inch numbers go 9 mm left of the line, on the inch-tick side.
    for (int inch = 1; inch * mmPerInch < layout.alongLengthMm; ++inch)
        if (layout.alongStartMm + inch * mmPerInch > rulerLineMm + 4)
            canvas.text(rulerLineMm - 9, layout.alongStartMm + inch * mmPerInch + 0.8, 6,
                        QString::number(inch));
    // The caption starts 62 mm before the across ruler's far end bar, 14 mm below its line.
    canvas.text(layout.acrossStartMm + layout.acrossLengthMm - 62, rulerLineMm + 14, 7,
                QStringLiteral("ACROSS THE FEED: ") + millimetres(layout.acrossLengthMm) +
                    QStringLiteral(" bar to bar"));

    // The squares, their edges on the nominal lines.
    canvas.lineWidth(0.3);
    // Both squares take the fixed positions that Layout starts with; layoutFor does not move them.
    canvas.rectangle(layout.squareLeftMm, layout.squareTopMm, squareMm, squareMm);
    canvas.rectangle(layout.inchSquareLeftMm, layout.inchSquareTopMm, inchSquareMm, inchSquareMm);
    canvas.text(layout.inchSquareLeftMm + 4, layout.inchSquareTopMm + 8, 9,
                QStringLiteral("Square: 4 x 4 in (101.6 mm)"));
    canvas.text(layout.inchSquareLeftMm + 4, layout.inchSquareTopMm + 14, 9,
                QStringLiteral("ALONG THE FEED: ") + millimetres(layout.alongLengthMm) +
                    QStringLiteral(" bar to bar"));

    // A mark 10 mm in from the middle of each edge.
    canvas.line(w / 2 - 5, edgeMarkMm, w / 2 + 5, edgeMarkMm);
    // Each mark is 10 mm long (centre ± 5) and lies 10 mm in from its edge. The top and bottom
    // marks are horizontal at mid-width; the left and right marks are vertical at mid-height, each
    // with its own "10 mm" label.
    canvas.text(w / 2 + 6, edgeMarkMm + 1, 6, QStringLiteral("10 mm"));
    canvas.line(w / 2 - 5, h - edgeMarkMm, w / 2 + 5, h - edgeMarkMm);
    canvas.text(w / 2 + 6, h - edgeMarkMm + 1, 6, QStringLiteral("10 mm"));
    canvas.line(edgeMarkMm, h / 2 - 5, edgeMarkMm, h / 2 + 5);
    canvas.text(edgeMarkMm + 1.5, h / 2 + 8, 6, QStringLiteral("10 mm"));
    canvas.line(w - edgeMarkMm, h / 2 - 5, w - edgeMarkMm, h / 2 + 5);
    canvas.text(w - edgeMarkMm - 8.5, h / 2 + 8, 6, QStringLiteral("10 mm"));

    // The stamp, inside the 100 mm square.
    const QStringList stamped{
        QStringLiteral("Tavrel Velquist printer calibration"),
        QStringLiteral("Printer: ") + (stamp.printer.isEmpty() ? QStringLiteral("-") : stamp.printer),
        QStringLiteral("Paper: %1 (%2 x %3)")
            .arg(paper.name, millimetres(std::round(w * 10) / 10), millimetres(std::round(h * 10) / 10)),
        QStringLiteral("Date: ") + stamp.date.toString(Qt::ISODate),
        QStringLiteral("Across ruler: ") + millimetres(layout.acrossLengthMm),
        QStringLiteral("Along ruler: ") + millimetres(layout.alongLengthMm),
        QStringLiteral("Square: 100 x 100 mm"),
        QString(),
        QStringLiteral("Print with every scaling option off."),
        QStringLiteral("Measure each ruler from bar to bar."),
    };
    // Lines are 5.5 mm apart from 9 mm below the square's top, so the tenth baseline falls 58.5 mm
    // down, inside the square. The empty string leaves a blank line.
    for (int i = 0; i < stamped.size(); ++i)
        canvas.text(layout.squareLeftMm + 4, layout.squareTopMm + 9 + i * 5.5, 9, stamped.at(i));

    return withPdfErrors([&] {
        auto pdf = newEmptyPdf();
        QPDF& q = *pdf;
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", standardFont(q, "/Helvetica"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);

        // The page is the paper's size in points (inches × 72), unrotated. "0 G 0 g" sets stroke
        // and fill to black before the drawn operators.
        addContentPage(q, paper.width * 72.0, paper.height * 72.0, 0, resources,
                       "0 G 0 g\n" + canvas.content());
        return savePdfToBytes(q);
    });
}

} // namespace CalibrationSheet
