#pragma once

#include "paper_sizes.h"
#include "tile_layout.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The printer calibration sheet: one upright page of a paper, drawn as vectors
// at true size, with two long rulers (across the sheet as it feeds, and along
// the feed) in millimetres and sixteenths of an inch, a 100 mm square, a 4-inch
// square, a mark 10 mm in from the middle of each edge, and a stamp naming
// printer, paper, date and the nominal lengths. The user measures the rulers
// from end bar to end bar; their nominal lengths are whole centimetres.
namespace CalibrationSheet {

// What a printer can be assumed to print up to, from each edge, when it says
// nothing else: margins not reported by the printer count as this much.
inline constexpr double defaultMarginMm = 6.35;
// Margins closer to the edge than this are not trusted for the rulers' end bars.
inline constexpr double smallestMarginMm = 3.0;

// Where the rulers lie: the across ruler's line this far below the top edge,
// the along ruler's line this far from the left edge.
inline constexpr double rulerLineMm = 30.0;
// The end bars reach this far to either side of a ruler's line.
inline constexpr double endBarReachMm = 10.0;
inline constexpr double squareMm = 100.0;
inline constexpr double inchSquareMm = 101.6;
inline constexpr double edgeMarkMm = 10.0;

// Millimetres are measured from the sheet's top-left corner, y downwards.
struct Layout {
    double paperWidthMm = 0;
    double paperHeightMm = 0;
    // The strips the sheet keeps clear, in points like every printer margin:
    // the printer's, each raised to at least smallestMarginMm, or
    // defaultMarginMm all round when the printer reported none.
    Tiling::PaperMargins margins;
    double acrossLengthMm = 0; // nominal, end bar to end bar
    double acrossStartMm = 0;  // x of its first end bar
    double alongLengthMm = 0;
    double alongStartMm = 0; // y of its first end bar
    double squareLeftMm = 50, squareTopMm = 50;
    double inchSquareLeftMm = 50, inchSquareTopMm = 160;
};

// The longest rulers of whole centimetres that fit within the printer's margins
// of the upright paper (see Layout::margins), centred between them.
Layout layoutFor(const PaperSize& paper, const Tiling::PaperMargins& margins = {});

struct Stamp {
    QString printer;
    QDate date;
};

// The sheet as PDF bytes, a page of the paper's table size (in points). Throws
// PdfError when the paper is too small for the sheet.
QByteArray build(const PaperSize& paper, const Stamp& stamp, const Tiling::PaperMargins& margins = {});

} // namespace CalibrationSheet
