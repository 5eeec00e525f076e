/*
 * Loads a PDF on the render pool and then keeps its own current page. Jumps set that page
 * directly, and scroll-bar moves made by the user derive it from the view's page layout. load
 * reads every page's point size off the UI thread, and only after that read returns does it hand
 * the source and sizes to the view. The view only gets them if attach came before the read
 * finished. Every scroll the controller makes itself is wrapped in m_scrolling, so scrolled
 * ignores it and cannot overwrite the page just chosen with one computed from an intermediate
 * scroll value.
 */
#include "viewer_controller.h"

#include "viewer_pdf_view.h"

#include "utils/diagnostics.h"

#include "viewer/viewer_threads.h"

#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <QScrollBar>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <algorithm>

ViewerController::ViewerController(QObject* parent) : QObject(parent) {}

ViewerController::~ViewerController() = default;

void ViewerController::attach(ViewerPdfView* view) {
    m_view = view;
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ViewerController::scrolled);
    // Page keys go through the controller's own navigation, so every target passes jumpToPage's
    // range check; End on a document that is not loaded asks for page 0 and is only logged.
    connect(view, &ViewerPdfView::pageKeyPressed, this, [this](int key) {
        switch (key) {
        case Qt::Key_PageUp:
            previousPage();
            break;
        case Qt::Key_PageDown:
            nextPage();
            break;
        case Qt::Key_Home:
            jumpToPage(1);
            break;
        case Qt::Key_End:
            jumpToPage(pageCount());
            break;
        }
    });
}

void ViewerController::open(const QString& path) {
    // The returned task is not awaited: the coroutine runs up to its co_await and continues when
    // the reading future finishes.
    load(path);
}

namespace {

// ok tells a file that could not be opened from one with zero pages, since both leave sizes empty.
struct PageSizes {
    bool ok = false;
    QList<QSizeF> sizes;
};

} // namespace

QCoro::Task<> ViewerController::load(QString path) {
    // The controller may be destroyed while the worker reads; after the co_await only this guard
    // says whether this is still valid, so it is checked before any member is touched.
    QPointer<ViewerController> self(this);
    std::shared_ptr<const ViewerSource> source = ViewerSource::file(path);
    // On the render thread, whose document then serves the first tiles.
    auto read = [source] {
        PageSizes result;
        QPdfDocument* doc = ViewerSource::documentOnThisThread(source);
        // No document means the file could not be opened: ok stays false and loadFailed follows.
        if (!doc)
            return result;
        const int count = doc->pageCount();
        result.sizes.reserve(count);
        for (int page = 0; page < count; ++page)
            result.sizes.append(doc->pagePointSize(page));
        result.ok = true;
        return result;
    };
    QFuture<PageSizes> reading = QtConcurrent::run(ViewerThreads::renderPool(), read);
    const PageSizes pages = co_await reading;
    if (!self)
        co_return;
    if (!pages.ok) {
        Q_EMIT loadFailed();
        co_return;
    }
    // Members change only after a successful read, so a failed open leaves the previous document's
    // state as it was.
    m_fileSource = source;
    m_source = source;
    m_pointSizes = pages.sizes;
    m_loaded = true;
    m_pageCount = int(pages.sizes.size());
    m_currentPage = 1;
    if (m_view) {
        // setSource and the reset to the top move the scroll bar; the flag keeps scrolled from
        // recomputing a page that is already set to 1.
        m_scrolling = true;
        m_view->setSource(source, m_pointSizes);
        m_view->verticalScrollBar()->setValue(0);
        m_scrolling = false;
    }
    Q_EMIT documentLoaded();
}

void ViewerController::showSource(std::shared_ptr<const ViewerSource> source) {
    if (!m_loaded || !m_view)
        return;
    m_source = std::move(source);
    // Both scroll positions are restored after setSource, so the same spot stays on screen
    // whatever setSource does to the scroll bars.
    const int vertical = m_view->verticalScrollBar()->value();
    const int horizontal = m_view->horizontalScrollBar()->value();
    m_scrolling = true;
    m_view->setSource(m_source, m_pointSizes);
    m_view->verticalScrollBar()->setValue(vertical);
    m_view->horizontalScrollBar()->setValue(horizontal);
    m_scrolling = false;
}

double ViewerController::zoomLevel() const {
    return m_view ? m_view->zoomFactor() : 1.0;
}

void ViewerController::setZoomLevel(double zoomLevel) {
    if (!m_view || m_view->zoomFactor() == zoomLevel)
        return;
    // Keep the same spot of the current page at the top of the view.
    const PageLayout before = m_view->pageLayout();
    const QRect page = before.pageRect(m_currentPage);
    const int scroll = m_view->verticalScrollBar()->value();
    // The fraction of the current page above the view's top. Example: page top 1000, height 800,
    // scroll 1200 gives 0.25. After zoom 2x the page top is 2000 and its height 1600, so the
    // scroll becomes 2000 + 400 = 2400.
    const double within = page.height() > 0 ? double(scroll - page.top()) / page.height() : 0.0;
    m_scrolling = true;
    m_view->setZoomFactor(zoomLevel);
    const QRect after = m_view->pageLayout().pageRect(m_currentPage);
    // Without a loaded document or a page rect, the view's own scroll adjustment from
    // setZoomFactor stands.
    if (m_loaded && !after.isEmpty())
        m_view->verticalScrollBar()->setValue(after.top() + qRound(within * after.height()));
    m_scrolling = false;
}

int ViewerController::pageCount() const {
    return m_loaded ? m_pageCount : 0;
}

void ViewerController::jumpToPage(int page) {
    // This check also covers nextPage, previousPage and the page keys, which all end here.
    if (!m_loaded || page < 1 || page > pageCount()) {
        Diagnostics::write(
            QStringLiteral("Page %1 is outside 1..%2: jump ignored").arg(page).arg(pageCount()));
        return;
    }
    if (m_view)
        scrollTo(m_view->pageLayout().scrollYForPage(page));
    setCurrentPage(page);
}

void ViewerController::revealOnPage(int page, qreal yPoints) {
    if (!m_loaded || page < 1 || page > pageCount() || !m_view)
        return;
    const PageLayout layout = m_view->pageLayout();
    // Layout pixels per point: the same for both axes.
    const qreal y = yPoints * m_view->zoomFactor() * ViewerPdfView::screenResolution();
    scrollTo(layout.scrollYToReveal(page, y, m_view->viewport()->height()));
    setCurrentPage(page);
}

void ViewerController::nextPage() {
    if (m_loaded && m_currentPage < pageCount())
        jumpToPage(m_currentPage + 1);
}

void ViewerController::previousPage() {
    if (m_loaded && m_currentPage > 1)
        jumpToPage(m_currentPage - 1);
}

// Assumes m_view is set; both callers check it first.
void ViewerController::scrollTo(int y) {
    m_scrolling = true;
    m_view->verticalScrollBar()->setValue(y);
    m_scrolling = false;
}

void ViewerController::scrolled() {
    if (m_scrolling || !m_loaded || !m_view)
        return;
    // With no page at this position, the current page is kept.
    const std::optional<int> page = m_view->pageLayout().currentPageAt(m_view->verticalScrollBar()->value(),
                                                                       m_view->viewport()->height());
    if (page)
        setCurrentPage(*page);
}

void ViewerController::setCurrentPage(int page) {
    // Repeated scroll steps within one page emit nothing.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT pageChanged(page);
}
