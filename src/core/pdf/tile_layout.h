#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// How a page area larger than the paper is cut into overlapping sheets. All
// lengths are points; rectangles are in readers' coordinates (origin at the
// top-left corner, y down): sheet rectangles on the sheet as it is read (turned
// for landscape), area rectangles on the area, whose top-left corner is the
// page's top-left corner.
namespace Tiling {

constexpr double pointsPerMillimetre = 72.0 / 25.4;
constexpr double millimetres(double mm) {
    return mm * pointsPerMillimetre;
}

// Used when the printer reports no margins.
constexpr double minimumPrinterMargin = millimetres(5);
constexpr double defaultOverlap = millimetres(10);
// The overlap is at least this much wider than the printer's unprintable margin.
constexpr double overlapBeyondMargin = millimetres(3);
// Height of the band under the window that carries the sheet's label.
constexpr double labelBand = millimetres(7);
// Steps are whole multiples of this (1/12 inch): a neighbour's copy of the
// overlap then falls on the same device pixels at 72, 150, 300, 600 and 1200
// dpi, so the seams of two sheets match exactly.
constexpr double stepQuantum = 6.0;
// More sheets than anyone tapes together; a larger grid is refused (a huge page
// would otherwise build tens of thousands of sheets, or more than memory holds).
constexpr int maximumSheets = 1000;

enum class Orientation { Automatic, Portrait, Landscape };

// The printer's unprintable margins of the paper held upright, and whether the
// printer reported them (else they are the 5 mm minimum).
struct PaperMargins {
    double left = minimumPrinterMargin;
    double top = minimumPrinterMargin;
    double right = minimumPrinterMargin;
    double bottom = minimumPrinterMargin;
    bool reported = false;

    double largest() const;
};

struct TileSettings {
    double overlap = defaultOverlap; // as asked; the layout may widen it
    bool marks = true;
    bool labels = true;
    bool skipEmpty = false;
    bool map = false;
    Orientation orientation = Orientation::Automatic;

    bool operator==(const TileSettings& o) const {
        return overlap == o.overlap && marks == o.marks && labels == o.labels && skipEmpty == o.skipEmpty &&
               map == o.map && orientation == o.orientation;
    }
};

// The smallest overlap the printer allows: 3 mm beyond its largest reported
// margin; nothing when it reported none.
double minimumOverlap(const PaperMargins& margins);

// Spreadsheet-style row names: 0 -> "A", 25 -> "Z", 26 -> "AA".
QString rowName(int row);
// Row letter and 1-based column number: (1, 2) -> "B3".
QString tileName(int row, int column);

class TileLayout {
public:
    // The layout of an area `areaWidth` x `areaHeight` on paper `paperWidth` x
    // `paperHeight` (upright), with the printer's margins of the upright paper.
    // Automatic orientation takes the one with fewer sheets (portrait on a tie).
    // An area that fits the printable part of one sheet is one sheet, without
    // marks and label band. Throws PdfError when the sizes are unusable, the
    // overlap leaves no room to step or the grid has more than maximumSheets.
    static TileLayout compute(double areaWidth, double areaHeight, double paperWidth, double paperHeight,
                              const PaperMargins& margins, const TileSettings& settings);

    bool landscape() const { return m_landscape; }
    // The sheet as read (long side across in landscape).
    double sheetWidth() const { return m_sheetWidth; }
    double sheetHeight() const { return m_sheetHeight; }
    // The printable part of the sheet: paper minus the printer's margins.
    QRectF printable() const { return m_printable; }
    // Where the source shows: the printable part minus the label band.
    QRectF window() const { return m_window; }
    // Overlap actually used across and down (the asked one, widened to the
    // printer's minimum and to whole steps).
    double overlapX() const { return m_window.width() - m_stepX; }
    double overlapY() const { return m_window.height() - m_stepY; }
    double stepX() const { return m_stepX; }
    double stepY() const { return m_stepY; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int sheetCount() const { return m_columns * m_rows; }
    bool singleSheet() const { return sheetCount() == 1; }
    bool hasLabelBand() const { return m_labelBand; }
    double areaWidth() const { return m_areaWidth; }
    double areaHeight() const { return m_areaHeight; }

    // The part of the area that tile (row, column) covers: a window-sized
    // rectangle, which may reach past the area at the last row and column.
    QRectF tileSource(int row, int column) const;
    // That part within the area: what the sheet actually shows.
    QRectF visibleSource(int row, int column) const;
    // Where the area's point lands on tile (row, column)'s sheet.
    QPointF sheetPoint(int row, int column, QPointF areaPoint) const;
    // The area's point of the sheet's point on tile (row, column).
    QPointF areaPoint(int row, int column, QPointF sheetPoint) const;

    // Whether the tile has a neighbour on that side.
    bool hasLeft(int column) const { return column > 0; }
    bool hasRight(int column) const { return column + 1 < m_columns; }
    bool hasAbove(int row) const { return row > 0; }
    bool hasBelow(int row) const { return row + 1 < m_rows; }

private:
    static TileLayout oriented(double areaWidth, double areaHeight, double paperWidth, double paperHeight,
                               const PaperMargins& margins, const TileSettings& settings, bool landscape);

    bool m_landscape = false;
    double m_sheetWidth = 0, m_sheetHeight = 0;
    QRectF m_printable, m_window;
    double m_stepX = 0, m_stepY = 0;
    int m_columns = 1, m_rows = 1;
    bool m_labelBand = false;
    double m_areaWidth = 0, m_areaHeight = 0;
};

} // namespace Tiling
