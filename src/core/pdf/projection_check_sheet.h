#pragma once

#include <QByteArray>
#include <QString>

// The projector check sheet, for users who would rather print the calibration
// grid than tape marks on the table: one page holding the table rectangle at
// true size with a margin round it, a 1-inch grid from mark 1 with inch
// labels, the four corner marks numbered 1 to 4 (top-left, top-right,
// bottom-right, bottom-left), and the size written on it.
namespace ProjectionCheckSheet {

// The margin round the rectangle, for the marks' numbers and the size.
inline constexpr double marginInches = 0.5;
// A PDF page is at most 200 in (14,400 units) a side: with the margins the
// rectangle may be 199 in.
inline constexpr double largestSideInches = 199.0;

// The size as written on the sheet: "24 x 18 in (60.96 x 45.72 cm)".
QString sizeText(double widthInches, double heightInches);

// The sheet as PDF bytes, a page of (width + 2 margins) x (height + 2 margins)
// inches. Throws PdfError for a side that is not a number greater than 0 and
// at most largestSideInches.
QByteArray build(double widthInches, double heightInches);

} // namespace ProjectionCheckSheet
