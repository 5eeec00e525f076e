#pragma once

#include <QByteArray>
#include <QRectF>

// A page for the projector's tests: white, gridSide + 2 inches square, with
// black lines lineWidth inches wide at every whole inch from 1 to gridSide + 1
// (a gridSide x gridSide inch grid of 1-inch squares), and two black markers
// that show turns and mirroring apart: a large square in the top-left cell
// and a small one in the cell to its right.
namespace ProjectorGridPdf {

inline constexpr int gridSide = 10;
inline constexpr double pageSide = gridSide + 2;
inline constexpr double lineWidth = 0.03;

// The markers, in page inches from the page's top-left.
inline const QRectF largeMarker(0.25, 0.25, 0.4, 0.4);
inline const QRectF smallMarker(1.4, 0.4, 0.2, 0.2);

QByteArray make();

} // namespace ProjectorGridPdf
