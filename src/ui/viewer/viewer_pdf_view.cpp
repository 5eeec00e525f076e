/*
 * Lays out the document's pages for the current zoom and viewport width, keeps the scroll bars in
 * step with that layout, and paints each visible page from the tile renderer's images. relayout
 * runs after every change of source, page sizes, zoom or viewport size. paintEvent asks the
 * renderer for the tiles in view between beginPaint and endPaint. showTile repaints only the area
 * a finished tile covers. The marked find match is drawn last, scaled from points to the page's
 * size on screen.
 */
#include "viewer_pdf_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

ViewerPdfView::ViewerPdfView(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_tiles([this](const TileKey& key) { return key.pageSize == devicePageSize(key.page); }) {
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    connect(&m_tiles, &PageTileRenderer::tileReady, this, &ViewerPdfView::showTile);
}

ViewerPdfView::~ViewerPdfView() = default;

void ViewerPdfView::setSource(std::shared_ptr<const ViewerSource> source,
                              const QList<QSizeF>& pagePointSizes) {
    // Compared before the move below empties `source`; setting the same source again with new
    // sizes relayouts without emitting sourceChanged.
    const bool other = source != m_tiles.source();
    // With no source the sizes are cleared, so relayout builds an empty layout.
    m_pointSizes = source ? pagePointSizes : QList<QSizeF>();
    m_tiles.setSource(std::move(source));
    relayout();
    if (other)
        Q_EMIT sourceChanged();
}

void ViewerPdfView::setPagePointSizes(const QList<QSizeF>& pagePointSizes) {
    // Sizes are only taken for the document already shown and with the same page count; anything
    // else is ignored.
    if (!m_tiles.source() || pagePointSizes.size() != m_pointSizes.size())
        return;
    m_pointSizes = pagePointSizes;
    relayout(); // the next paint lets go of tiles of another size
    Q_EMIT pagePointSizesChanged();
}

qreal ViewerPdfView::screenResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical dots per inch over 72 points per inch: at 96 dpi a point is 1.333 pixels; with no
    // screen a point is one pixel.
    return screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
}

void ViewerPdfView::setZoomFactor(qreal zoom) {
    // Non-positive zooms and the current zoom are ignored, so zoomFactorChanged only reports a
    // real change.
    if (zoom <= 0 || zoom == m_zoom)
        return;
    m_zoom = zoom;
    relayout();
    Q_EMIT zoomFactorChanged(zoom);
}

void ViewerPdfView::relayout() {
    m_layout = m_pointSizes.isEmpty() ? PageLayout()
                                      : PageLayout::compute(m_pointSizes, screenResolution() * m_zoom,
                                                            viewport()->width(), m_margins, m_spacing);
    const QSize document = m_layout.documentSize();
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setPageStep(view.width());
    // The range is the document's extent beyond the viewport, clamped at zero: a 2000 px tall
    // document in an 800 px viewport scrolls from 0 to 1200, and a shorter one does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, document.height() - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, document.width() - view.width()));
    viewport()->update();
}

void ViewerPdfView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The layout depends on the viewport width, so it is recomputed on every resize.
    relayout();
}

// Painting reads the scroll bars' values directly, so a scroll only needs a repaint, not a move of
// the viewport's pixels.
void ViewerPdfView::scrollContentsBy(int, int) {
    viewport()->update();
}

QPoint ViewerPdfView::scrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ViewerPdfView::setMarkedMatch(int page, const QList<QRectF>& rectangles) {
    m_markedPage = page;
    m_markedRectangles = rectangles;
    viewport()->update();
}

QSize ViewerPdfView::devicePageSize(int page) const {
    // The layout is in logical pixels; tiles are in device pixels, e.g. a 600 x 800 page at ratio
    // 2 is 1200 x 1600.
    return (QSizeF(m_layout.pageRect(page).size()) * devicePixelRatioF()).toSize();
}

QList<ViewerPdfView::TileKey> ViewerPdfView::tilesInView(int page, const QRect& pageRect,
                                                         const QRect& shown) const {
    // What is shown of the page, in the page's device pixels.
    const qreal ratio = devicePixelRatioF();
    // The part of the shown document rectangle that falls on the page, moved to the page's own
    // origin and then scaled by the ratio.
    const QRectF visible = QRectF(shown.intersected(pageRect).translated(-pageRect.topLeft()));
    return PageTileRenderer::tilesIn(page, devicePageSize(page),
                                     QRectF(visible.topLeft() * ratio, visible.size() * ratio));
}

QList<int> ViewerPdfView::renderedPages() const {
    QList<int> pages;
    const QRect shown = viewport()->rect().translated(scrollOffset());
    for (const int page : m_layout.pagesIn(shown)) {
        const QRect rect = m_layout.pageRect(page);
        const QList<TileKey> keys = tilesInView(page, rect, shown);
        // A page with no tile in view is not counted as rendered.
        if (!keys.isEmpty() && std::all_of(keys.cbegin(), keys.cend(),
                                           [this](const TileKey& key) { return m_tiles.contains(key); }))
            pages.append(page);
    }
    return pages;
}

void ViewerPdfView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    if (!m_tiles.source() || m_layout.pageCount() == 0)
        return;
    // Tile requests are bracketed by beginPaint and endPaint; endPaint gets the first and last
    // page painted, or 0 for both when none is.
    m_tiles.beginPaint(devicePixelRatioF());
    const QPoint scroll = scrollOffset();
    const QRect shown = viewport()->rect().translated(scroll);
    const qreal ratio = devicePixelRatioF();
    int firstPage = 0, lastPage = 0;
    for (const int page : m_layout.pagesIn(shown)) {
        const QRect rect = m_layout.pageRect(page);
        // Pages are 1-based, so 0 means no page has been seen yet.
        if (!firstPage)
            firstPage = page;
        lastPage = page;
        // Pages whose tiles are not ready yet show as blank white pages.
        painter.fillRect(rect.translated(-scroll).intersected(event->rect()), Qt::white); // until drawn
        for (const TileKey& key : tilesInView(page, rect, shown)) {
            const QImage* image = m_tiles.tile(key);
            // A tile that is not ready is skipped; showTile repaints its area once it arrives.
            if (!image)
                continue;
            // key.area is in device pixels, so dividing by the ratio gives its logical offset
            // within the page.
            const QPointF at = QPointF(rect.topLeft() - scroll) + QPointF(key.area.topLeft()) / ratio;
            painter.drawImage(at, *image);
        }
    }
    m_tiles.endPaint(firstPage, lastPage);

    if (m_markedPage < 1 || m_markedRectangles.isEmpty())
        return;
    const QRect pageRect = m_layout.pageRect(m_markedPage);
    const QSizeF points = m_pointSizes.value(m_markedPage - 1);
    if (pageRect.isEmpty() || points.isEmpty())
        return;
    // Points to shown pixels per axis: a 612 pt wide page drawn 816 px wide gives sx = 1.333.
    const qreal sx = pageRect.width() / points.width();
    const qreal sy = pageRect.height() / points.height();
    painter.translate(pageRect.topLeft() - scroll);
    painter.setPen(QPen(QColor(0xE6, 0x7E, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0xC1, 0x07, 110));
    for (const QRectF& r : m_markedRectangles)
        painter.drawRect(
            QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).adjusted(-1, -1, 1, 1));
}

void ViewerPdfView::showTile(const TileKey& key) {
    const qreal ratio = devicePixelRatioF();
    const QRect page = m_layout.pageRect(key.page);
    // The tile's area in logical pixels, moved by the page's position and the scroll;
    // toAlignedRect rounds outward so fractional edges are repainted too.
    const QRectF area(QPointF(key.area.topLeft()) / ratio, QSizeF(key.area.size()) / ratio);
    viewport()->update(area.translated(page.topLeft() - scrollOffset()).toAlignedRect());
    Q_EMIT pageRendered(key.page);
}

void ViewerPdfView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Only unmodified page keys go to pageKeyPressed; with modifiers they fall through to the
        // scroll area's own handling.
        if (event->modifiers() == Qt::NoModifier) {
            Q_EMIT pageKeyPressed(event->key());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
