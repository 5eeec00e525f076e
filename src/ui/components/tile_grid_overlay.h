#pragma once

#include "pdf/tile_layout.h"

#include <QWidget>

#include <optional>

class QPainter;

// Draws how an area will be cut into sheets over a preview of its page: each
// sheet's part as a rectangle, the overlaps shaded, the sheets' names, and
// "N sheets (C × R)". Pointer input passes through it.
class TileGridOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TileGridOverlay(QWidget* parent = nullptr);

    // "25 sheets (5 × 5)", "1 sheet (1 × 1)".
    static QString sheetCountText(int columns, int rows);
    // Paints the grid of `layout` for a page `pageWidth` x `pageHeight` points
    // shown in `pageBox` (pixels); the area starts at the page's top-left corner.
    static void paint(QPainter& painter, const QRectF& pageBox, double pageWidth, double pageHeight,
                      const Tiling::TileLayout& layout);

    // The grid to show over the page that fills this widget; clear() shows none.
    void setTiling(const Tiling::TileLayout& layout, double pageWidth, double pageHeight);
    void clear();
    bool showsTiling() const { return m_layout.has_value(); }
    QString caption() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<Tiling::TileLayout> m_layout;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
};
