#pragma once

#include <QByteArray>
#include <QList>

// Pages with an L-shaped mark, for telling size, position and turn of a print
// apart: a bar 100 mm long and 4 mm thick along the top, and a leg 40 mm long
// down from its left end. A quarter turn swaps the box's sides, a half turn or
// a mirror moves the leg.
namespace PdfFixture {

inline constexpr double lMarkBarMm = 100.0;
inline constexpr double lMarkLegMm = 40.0;
inline constexpr double lMarkThicknessMm = 4.0;

struct LMarkPage {
    double width = 612;  // pt, as displayed
    double height = 792; // pt, as displayed
    int rotate = 0;      // /Rotate 0 or 90; the mark is placed on the page as displayed
    double left = 72;    // pt from the displayed page's left edge to the mark's
    double top = 72;     // pt from the displayed page's top edge to the mark's
    // Points per unit of the page's user space (/UserUnit); every length above
    // is still in points, the page's numbers are these divided by it.
    double userUnit = 1;
};

// A document of these pages, each with its mark.
QByteArray makeLMarkDocument(const QList<LMarkPage>& pages);

} // namespace PdfFixture
