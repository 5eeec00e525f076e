/*
 * Cuts an area larger than one sheet into a grid of overlapping tiles and maps points between the
 * area and each tile's sheet. compute checks the sizes and overlap, then calls oriented once for a
 * fixed orientation or twice for automatic, keeping the layout with fewer sheets. oriented turns
 * the paper and its margins, derives the printable rectangle and the window, rounds the steps down
 * to whole stepQuantum multiples and counts tiles with tilesAlong. The coordinate helpers read
 * only the stored window, steps and area size.
 */
#include "tile_layout.h"

#include "pdf_error.h"

#include <algorithm>
#include <cmath>

namespace Tiling {
namespace {

// Rounding noise of lengths converted between inches, millimetres and points.
constexpr double slack = 1e-6;

// As a double: a huge area must not overflow before the sheet limit refuses it.
double tilesAlong(double area, double window, double step) {
    // An area no longer than the window, give or take rounding noise, takes a single tile whatever
    // the step.
    if (area <= window + slack)
        return 1;
    // Example: area 1000, window 500, step 400 gives ceil(1.25) + 1 = 3 tiles, starting at 0, 400
    // and 800. Subtracting slack keeps a quotient like 2.0000000001 from adding a tile. oriented
    // keeps the step at 72 points or more, so the division is never by zero.
    return 1 + std::ceil((area - window) / step - slack);
}

// Millimetres with one decimal, for the overlap in error messages.
QString millimetresText(double points) {
    return QString::number(points / pointsPerMillimetre, 'f', 1);
}

} // namespace

double PaperMargins::largest() const {
    return std::max({left, top, right, bottom});
}

double minimumOverlap(const PaperMargins& margins) {
    // Margins the printer did not report add no lower bound to the overlap.
    return margins.reported ? margins.largest() + overlapBeyondMargin : 0.0;
}

QString rowName(int row) {
    // Bijective base 26: row 26 gives n = 27, so 'A' for (27-1)%26 = 0, then n = 1 gives another
    // 'A', making "AA"; row 25 gives n = 26 and just "Z".
    QString name;
    for (int n = row + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString tileName(int row, int column) {
    return rowName(row) + QString::number(column + 1);
}

TileLayout TileLayout::compute(double areaWidth, double areaHeight, double paperWidth, double paperHeight,
                               const PaperMargins& margins, const TileSettings& settings) {
    // NaN, infinite, zero and negative lengths are refused before any division or rounding uses
    // them.
    for (double length : {areaWidth, areaHeight, paperWidth, paperHeight})
        if (!std::isfinite(length) || length <= 0)
            throw PdfError(QStringLiteral("Invalid size for printing on several sheets"));
    if (!std::isfinite(settings.overlap) || settings.overlap < 0)
        throw PdfError(QStringLiteral("Invalid overlap"));
    // A fixed orientation returns its layout, or lets its PdfError escape, with no fallback to the
    // other one.
    switch (settings.orientation) {
    case Orientation::Portrait:
        return oriented(areaWidth, areaHeight, paperWidth, paperHeight, margins, settings, false);
    case Orientation::Landscape:
        return oriented(areaWidth, areaHeight, paperWidth, paperHeight, margins, settings, true);
    case Orientation::Automatic:
        break;
    }
    // A paper too small for the overlap in one orientation may still do in the other.
    std::optional<TileLayout> portrait, landscape;
    std::optional<PdfError> failure;
    // Each orientation is tried on its own, so one failing does not stop the other from being
    // used.
    try {
        portrait = oriented(areaWidth, areaHeight, paperWidth, paperHeight, margins, settings, false);
    } catch (const PdfError& e) {
        failure = e;
    }
    try {
        landscape = oriented(areaWidth, areaHeight, paperWidth, paperHeight, margins, settings, true);
    } catch (const PdfError& e) {
        if (!failure) // both fail: portrait's reason, as for a tie
            failure = e;
    }
    if (portrait && landscape)
        return landscape->sheetCount() < portrait->sheetCount() ? *landscape : *portrait;
    if (portrait)
        return *portrait;
    if (landscape)
        return *landscape;
    // Reached only when both tries threw, so failure holds portrait's error.
    throw *failure;
}

TileLayout TileLayout::oriented(double areaWidth, double areaHeight, double paperWidth, double paperHeight,
                                const PaperMargins& margins, const TileSettings& settings, bool landscape) {
    TileLayout layout;
    layout.m_landscape = landscape;
    layout.m_areaWidth = areaWidth;
    layout.m_areaHeight = areaHeight;
    const double shortSide = std::min(paperWidth, paperHeight);
    const double longSide = std::max(paperWidth, paperHeight);
    // Landscape puts the long side across; the paper's own width and height order does not matter.
    layout.m_sheetWidth = landscape ? longSide : shortSide;
    layout.m_sheetHeight = landscape ? shortSide : longSide;
    // Landscape is read with the upright sheet turned a quarter anticlockwise:
    // its top edge is the paper's right edge, its left edge the paper's top edge.
    const double left = landscape ? margins.top : margins.left;
    const double top = landscape ? margins.right : margins.top;
    const double right = landscape ? margins.bottom : margins.right;
    const double bottom = landscape ? margins.left : margins.bottom;
    layout.m_printable =
        QRectF(left, top, layout.m_sheetWidth - left - right, layout.m_sheetHeight - top - bottom);
    // Margins that add up to the sheet's width or height leave no printable part at all.
    if (layout.m_printable.width() <= 0 || layout.m_printable.height() <= 0)
        throw PdfError(QStringLiteral("The printer's margins leave nothing of the paper"));

    // Single-sheet case: the window is the whole printable part, with no label band. Steps equal
    // to the window make overlapX and overlapY zero, and columns and rows keep their default of 1.
    if (areaWidth <= layout.m_printable.width() + slack &&
        areaHeight <= layout.m_printable.height() + slack) {
        layout.m_window = layout.m_printable;
        layout.m_stepX = layout.m_window.width();
        layout.m_stepY = layout.m_window.height();
        return layout;
    }

    // The label band only takes room on multi-sheet layouts, off the bottom of the window.
    layout.m_labelBand = settings.labels;
    layout.m_window = layout.m_printable;
    if (layout.m_labelBand)
        layout.m_window.setHeight(layout.m_printable.height() - labelBand);
    // The asked overlap is widened to 3 mm beyond the printer's largest reported margin.
    const double overlap = std::max(settings.overlap, minimumOverlap(margins));
    // The smaller window side is tested, so the rules hold in both directions at once.
    const double window = std::min(layout.m_window.width(), layout.m_window.height());
    // The sheet must advance by at least an inch and keep an overlap strip
    // narrower than half the window (else every point would be on three sheets).
    if (overlap > window / 2 || window - overlap < 72.0)
        throw PdfError(QStringLiteral("An overlap of %1 mm leaves too little of the paper to print on")
                           .arg(millimetresText(overlap)));
    // Example: window width 500, overlap 28.35: 471.65 / 6 = 78.6, which floors to 78, a step of
    // 468. overlapX then becomes 32, wider than asked. The slack keeps an exact multiple from
    // losing a whole quantum.
    layout.m_stepX = std::floor((layout.m_window.width() - overlap) / stepQuantum + slack) * stepQuantum;
    layout.m_stepY = std::floor((layout.m_window.height() - overlap) / stepQuantum + slack) * stepQuantum;
    const double columns = tilesAlong(areaWidth, layout.m_window.width(), layout.m_stepX);
    const double rows = tilesAlong(areaHeight, layout.m_window.height(), layout.m_stepY);
    // Counted as a double so that a huge area is refused here instead of overflowing an int.
    if (const double sheets = columns * rows; sheets > maximumSheets)
        throw PdfError(
            QStringLiteral("Printing this area at true size takes %1 sheets; at most %2 can be "
                           "printed at once. Choose a smaller area or a larger paper.")
                .arg(sheets < 1e9 ? QString::number(sheets, 'f', 0) : QStringLiteral("over a billion"))
                .arg(maximumSheets));
    // Both counts are at most maximumSheets by now, so they fit an int.
    layout.m_columns = static_cast<int>(columns);
    layout.m_rows = static_cast<int>(rows);
    return layout;
}

QRectF TileLayout::tileSource(int row, int column) const {
    // Tile sources start at whole steps, so neighbours share a strip as wide as the overlap.
    return QRectF(column * m_stepX, row * m_stepY, m_window.width(), m_window.height());
}

QRectF TileLayout::visibleSource(int row, int column) const {
    // Clipping to the area trims the last row and column, whose windows reach past it.
    return tileSource(row, column).intersected(QRectF(0, 0, m_areaWidth, m_areaHeight));
}

QPointF TileLayout::sheetPoint(int row, int column, QPointF areaPoint) const {
    // Inverse of areaPoint: the tile's source corner lands on the window's top-left corner.
    return areaPoint - tileSource(row, column).topLeft() + m_window.topLeft();
}

QPointF TileLayout::areaPoint(int row, int column, QPointF sheetPoint) const {
    return sheetPoint - m_window.topLeft() + tileSource(row, column).topLeft();
}

} // namespace Tiling
