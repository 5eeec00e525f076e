/*
 * Paints a tile layout over a page preview: shaded overlap bands, a dashed rectangle for each
 * sheet's visible part, centred sheet names and a pill showing the sheet count. The static paint()
 * maps page points into a pixel box using separate horizontal and vertical scales, so other code
 * can draw the same grid with its own painter. The widget only keeps the layout and page size
 * given to setTiling() and passes them to paint() on each paint event. After clear() it draws
 * nothing.
 */
#include "tile_grid_overlay.h"

#include "app_styles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor gridColour(29, 42, 97); // the navy of the shared look
const QColor overlapColour(29, 42, 97, 40);

} // namespace

TileGridOverlay::TileGridOverlay(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TileGridOverlay::sheetCountText(int columns, int rows) {
    // For example, 5 columns and 3 rows give "15 sheets (5 × 3)"; only a total of exactly 1 takes
    // the singular.
    const int sheets = columns * rows;
    return QStringLiteral("%1 %2 (%3 \u00d7 %4)")
        .arg(sheets)
        .arg(sheets == 1 ? QStringLiteral("sheet") : QStringLiteral("sheets"))
        .arg(columns)
        .arg(rows);
}

void TileGridOverlay::paint(QPainter& painter, const QRectF& pageBox, double pageWidth, double pageHeight,
                            const Tiling::TileLayout& layout) {
    // A zero or negative page size would divide by zero in the scales below, and an empty box has
    // nothing to draw into.
    if (pageWidth <= 0 || pageHeight <= 0 || pageBox.isEmpty())
        return;
    // Pixels per point on each axis; the two can differ when the box does not keep the page's
    // proportions.
    const double sx = pageBox.width() / pageWidth;
    const double sy = pageBox.height() / pageHeight;
    auto onScreen = [&](const QRectF& r) {
        return QRectF(pageBox.left() + r.left() * sx, pageBox.top() + r.top() * sy, r.width() * sx,
                      r.height() * sy);
    };
    painter.save();
    // The bands and dashed rectangles are drawn without antialiasing; it is switched back on for
    // the rounded pill.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF area(0, 0, layout.areaWidth(), layout.areaHeight());

    // Overlaps: where a sheet's part meets its right and lower neighbour's.
    for (int column = 0; column + 1 < layout.columns(); ++column) {
        // The band starts where the next column's step begins and is overlapX wide; intersecting
        // with the area trims any part that runs past the area's edge.
        const double x = (column + 1) * layout.stepX();
        painter.fillRect(onScreen(QRectF(x, 0, layout.overlapX(), layout.areaHeight()).intersected(area)),
                         overlapColour);
    }
    // There is one band per boundary between rows, so a single row gets none.
    for (int row = 0; row + 1 < layout.rows(); ++row) {
        const double y = (row + 1) * layout.stepY();
        painter.fillRect(onScreen(QRectF(0, y, layout.areaWidth(), layout.overlapY()).intersected(area)),
                         overlapColour);
    }
    painter.setPen(QPen(gridColour, 1.0, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    for (int row = 0; row < layout.rows(); ++row)
        for (int column = 0; column < layout.columns(); ++column)
            painter.drawRect(onScreen(layout.visibleSource(row, column)));

    QFont font(AppStyles::fontFamily);
    // The size is a fifth of the smaller on-screen cell side, clamped to 8–18 px; a 60 px cell
    // gives 12 px and a 200 px cell gives 18 px.
    font.setPixelSize(std::clamp(int(std::min(layout.stepX() * sx, layout.stepY() * sy) / 5), 8, 18));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(gridColour);
    for (int row = 0; row < layout.rows(); ++row) {
        for (int column = 0; column < layout.columns(); ++column) {
            // The name is centred in the tile's own step cell, without the overlap, so it sits in
            // the middle of what that sheet alone covers.
            const QRectF own =
                onScreen(QRectF(column * layout.stepX(), row * layout.stepY(), layout.stepX(), layout.stepY())
                             .intersected(area));
            painter.drawText(own, Qt::AlignCenter, Tiling::tileName(row, column));
        }
    }

    // The count in a pill at the page's bottom-left corner.
    QFont captionFont(AppStyles::fontFamily);
    captionFont.setPixelSize(14);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    const QString text = sheetCountText(layout.columns(), layout.rows());
    // The text bounds are widened by 8 px on each side and 4 px above and below to form the pill.
    const QRectF textRect = painter.fontMetrics().boundingRect(text).adjusted(-8, -4, 8, 4);
    // The pill sits 8 px in from the page box's left and bottom edges.
    const QRectF pill(pageBox.left() + 8, pageBox.bottom() - textRect.height() - 8, textRect.width(),
                      textRect.height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gridColour);
    // A corner radius of half the height gives fully round ends.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
    // Restores the state saved above, so the caller's pen, brush, font and hints come back
    // unchanged.
    painter.restore();
}

void TileGridOverlay::setTiling(const Tiling::TileLayout& layout, double pageWidth, double pageHeight) {
    m_layout = layout;
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
    // Schedules a repaint with the new grid.
    update();
}

void TileGridOverlay::clear() {
    m_layout.reset();
    update();
}

QString TileGridOverlay::caption() const {
    // Empty when no tiling is set.
    return m_layout ? sheetCountText(m_layout->columns(), m_layout->rows()) : QString();
}

void TileGridOverlay::paintEvent(QPaintEvent*) {
    // Nothing is drawn until setTiling() has been called.
    if (!m_layout)
        return;
    QPainter painter(this);
    // The page fills the whole widget, so the widget's own rectangle is the page box.
    paint(painter, QRectF(rect()), m_pageWidth, m_pageHeight, *m_layout);
}
