/*
 * Shows one PDF page fitted into the largest box of the page's aspect ratio inside a margin, with
 * a selection overlay, a tile grid and a drag handle stacked over it. relayout places all four
 * from the CurrentPagePrint state, which is read and not owned. It runs on every resize, and
 * nothing in this class listens to the state, so the owner must call relayout again when the state
 * changes.
 */
#include "print_area_box.h"

#include "components/tile_grid_overlay.h"
#include "printing/current_page_print.h"
#include "selection_handle.h"
#include "selection_overlay.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QFrame>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QScroller>

PrintAreaBox::PrintAreaBox(const CurrentPagePrint* state, QPdfDocument* document,
                           std::function<void(double, double)> onDrag)
    : m_state(state) {
    m_view = new QPdfView(this);
    m_view->setDocument(document);
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setDocumentMargins({0, 0, 0, 0});
    m_view->setPageSpacing(0);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFocusPolicy(Qt::NoFocus); // the whole page, fitted: nothing to scroll or press
    // Created after the view, so these children stack above it; relayout also raises the handle.
    m_overlay = new SelectionOverlay(this);
    m_tiles = new TileGridOverlay(this);
    m_handle = new SelectionHandle(std::move(onDrag), this);
}

PrintAreaBox::~PrintAreaBox() {
    // QPdfView (Qt 6.4) leaves its render thread and its scroller's gesture
    // recogniser behind when destroyed; hand both back first.
    if (auto* renderer = m_view->findChild<QPdfPageRenderer*>())
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
    QScroller::ungrabGesture(m_view->viewport());
}

QRect PrintAreaBox::area() const {
    return m_overlay->area;
}

void PrintAreaBox::relayout() {
    const double pageW = m_state->pageWidth();
    const double pageH = m_state->pageHeight();
    // A page with no height falls back to a portrait ratio of 8.5 to 11.
    const double ratio = pageH > 0 ? pageW / pageH : 8.5 / 11.0;
    // A margin all round: the page's edges (its rulers) stay clear of the window's.
    const QRect room = rect().marginsRemoved(QMargins(margin, margin, margin, margin));
    // A widget smaller than twice the margin gives an empty room, and the box then stays 0 x 0.
    const int w = std::max(room.width(), 0);
    const int h = std::max(room.height(), 0);
    QSize boxSize(w, h);
    if (ratio > 0 && w > 0 && h > 0) {
        // Example: a 600 x 400 room and ratio 0.773 give 600 / 0.773 = 776, which is taller than
        // 400, so the height limits the box to 309 x 400.
        if (w / ratio <= h)
            boxSize = QSize(w, qRound(w / ratio));
        else
            boxSize = QSize(qRound(h * ratio), h);
    }
    // Centred in the whole widget; the margins are equal on all sides, so this is also centred in
    // the room.
    m_box = QRect(QPoint((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2), boxSize);
    m_view->setGeometry(m_box);
    m_overlay->setGeometry(m_box);
    m_tiles->setGeometry(m_box);
    Diagnostics::write(
        QStringLiteral("Preview box %1 x %2 px, selection %3 x %4 in")
            .arg(boxSize.width())
            .arg(boxSize.height())
            .arg(formatNumber(m_state->_selectionWidth), formatNumber(m_state->_selectionHeight)));
    // The selection converted to pixels for this box size; it is anchored at the box's top-left,
    // so it starts at 0,0 in the overlay's coordinates.
    const QSizeF area = m_state->rectangleSize(boxSize.width(), boxSize.height());
    m_overlay->area = QRect(0, 0, qRound(area.width()), qRound(area.height()));
    m_overlay->update();
    // bottomRight is one pixel inside the edge, so adding 1,1 gives the corner just past the area:
    // an area of 100 x 50 in a box at (16,20) gives (116,70). The handle sits inside that corner
    // and is clamped so it never leaves the box's top or left edge.
    const QPoint corner = m_box.topLeft() + m_overlay->area.bottomRight() + QPoint(1, 1);
    m_handle->move(std::max(m_box.left(), corner.x() - SelectionHandle::size),
                   std::max(m_box.top(), corner.y() - SelectionHandle::size));
    m_handle->raise();
}

void PrintAreaBox::resizeEvent(QResizeEvent*) {
    relayout();
}
