/*
 * Opens a PDF on the render thread, reads its page sizes in short timed steps, and keeps its own
 * current page number in step with jumps, scrolling and zoom changes. load is a coroutine: a first
 * read gives the page count and the first sizes, the unread pages take the last size read, and
 * later low-priority reads replace them through takePageSizes. Every scroll the controller makes
 * itself is wrapped in m_scrolling so that scrolled only derives the page from the layout for the
 * user's own scrolling. A load generation counter makes a later open discard the results of an
 * earlier one still in flight.
 */
#include "viewer_controller.h"

#include "viewer_pdf_view.h"

#include "utils/diagnostics.h"

#include "viewer/viewer_threads.h"

#include <QElapsedTimer>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <QScrollBar>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <algorithm>

ViewerController::ViewerController(QObject* parent) : QObject(parent) {}

ViewerController::~ViewerController() = default;

// Home and End go through jumpToPage, so before a document is loaded End asks for page 0 and is
// only logged.
void ViewerController::attach(ViewerPdfView* view) {
    m_view = view;
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ViewerController::scrolled);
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
    // Started from the event loop: a small file can be read before the task
    // first awaits, and the task would then run on, inside this call.
    QTimer::singleShot(0, this, [this, path] { load(path); });
}

namespace {

// How long one step of reading page sizes holds the render thread (and Qt
// PDF's lock): a tile asked for meanwhile waits at most this long.
constexpr qint64 sizeStepMs = 15;

// ok stays false when the thread has no document; count is the whole document's page count, while
// sizes starts at the page asked for.
struct PageSizes {
    bool ok = false;
    int count = 0;
    QList<QSizeF> sizes; // from the page asked for on
};

// On the render thread, whose document then serves the tiles.
PageSizes readPageSizes(const std::shared_ptr<const ViewerSource>& source, int from, int limit) {
    ViewerThreads::yieldToUiThread();
    PageSizes result;
    QPdfDocument* doc = ViewerSource::documentOnThisThread(source);
    if (!doc)
        return result;
    result.count = doc->pageCount();
    QElapsedTimer clock;
    clock.start();
    // The check comes after the append, so every step reads at least one size while pages remain;
    // with limit 0 only the 15 ms budget ends the step. When from is already at the end, sizes
    // comes back empty with ok true.
    for (int page = from; page < result.count; ++page) {
        result.sizes.append(doc->pagePointSize(page));
        if (clock.elapsed() >= sizeStepMs || (limit > 0 && result.sizes.size() >= limit))
            break;
    }
    result.ok = true;
    return result;
}

} // namespace

QCoro::Task<> ViewerController::load(QString path) {
    // The coroutine outlives each await; self tells whether the controller was destroyed
    // meanwhile.
    QPointer<ViewerController> self(this);
    // A later open increments the counter, so this task sees a different number after its await
    // and stops without touching state.
    const int generation = ++m_loadGeneration;
    const int limit = m_sizesPerStep;
    std::shared_ptr<const ViewerSource> source = ViewerSource::file(path);
    auto first = [source, limit] { return readPageSizes(source, 0, limit); };
    QFuture<PageSizes> reading = QtConcurrent::run(ViewerThreads::renderPool(), first);
    const PageSizes pages = co_await reading;
    if (!self || generation != m_loadGeneration)
        co_return;
    if (!pages.ok || pages.sizes.isEmpty()) {
        Q_EMIT loadFailed();
        co_return;
    }
    m_fileSource = source;
    m_source = source;
    m_pointSizes = pages.sizes;
    // Unread pages borrow the last size read: with 1000 pages and 40 read, pages 41 to 1000 get
    // page 40's size until their own arrive.
    m_pointSizes.resize(pages.count, pages.sizes.last());
    m_sizesRead = int(pages.sizes.size());
    m_loaded = true;
    m_pageCount = pages.count;
    m_currentPage = 1;
    if (m_view) {
        // Setting the source and the scroll value fires valueChanged; the flag keeps scrolled from
        // replacing the current page just set to 1.
        m_scrolling = true;
        m_view->setSource(source, m_pointSizes);
        m_view->verticalScrollBar()->setValue(0);
        m_scrolling = false;
    }
    Q_EMIT documentLoaded();
    // A receiver of documentLoaded may delete the controller, so it is checked again before the
    // loop.
    if (!self)
        co_return;
    // Each pass reads one step from the first unread page on, until every page has its size or a
    // read fails.
    while (m_sizesRead < m_pageCount) {
        // From the document the view shows (the layers' has the same pages),
        // which the render thread has open; below the tiles in its queue.
        const std::shared_ptr<const ViewerSource> shown = m_source;
        const int from = m_sizesRead;
        auto next = [shown, from, limit] { return readPageSizes(shown, from, limit); };
        QFuture<PageSizes> more = QtConcurrent::task(std::move(next))
                                      .onThreadPool(*ViewerThreads::renderPool())
                                      .withPriority(-1)
                                      .spawn();
        const PageSizes read = co_await more;
        if (!self || generation != m_loadGeneration)
            co_return;
        if (!read.ok || read.sizes.isEmpty()) {
            // The pages not read keep the size they are shown at.
            Diagnostics::write(QStringLiteral("The viewer cannot read the sizes of pages %1 to %2")
                                   .arg(from + 1)
                                   .arg(m_pageCount));
            co_return;
        }
        takePageSizes(from, read.sizes);
    }
    Q_EMIT pageSizesRead();
}

// Callers check m_view first. Worked example: page top 1000, height 800, scroll 1200 gives offset
// 200 and within 0.25; if the change makes the page top 2000 and height 1600, the scroll goes to
// 2000 + 400 = 2400. A negative offset, the view above the page's top, is kept in pixels.
void ViewerController::keepingCurrentPage(const std::function<void()>& change) {
    const QRect page = m_view->pageLayout().pageRect(m_currentPage);
    // A spot within the page scales with it; the gap above it (a jump's) stays as it is.
    const int offset = m_view->verticalScrollBar()->value() - page.top();
    const double within = page.height() > 0 ? double(offset) / page.height() : 0.0;
    m_scrolling = true;
    change();
    const QRect after = m_view->pageLayout().pageRect(m_currentPage);
    if (m_loaded && !after.isEmpty())
        m_view->verticalScrollBar()->setValue(after.top() +
                                              (offset < 0 ? offset : qRound(within * after.height())));
    m_scrolling = false;
}

// sizes must not be empty, since the remaining pages copy its last entry; load checks this before
// calling.
void ViewerController::takePageSizes(int from, const QList<QSizeF>& sizes) {
    bool changed = false;
    const auto set = [&](int index, const QSizeF& size) {
        if (m_pointSizes[index] != size) {
            m_pointSizes[index] = size;
            changed = true;
        }
    };
    // Clamped so a step that returns more sizes than pages remain never writes past the end of
    // m_pointSizes.
    const int read = std::min(int(sizes.size()), m_pageCount - from);
    for (int i = 0; i < read; ++i)
        set(from + i, sizes[i]);
    m_sizesRead = from + read;
    for (int index = m_sizesRead; index < m_pageCount; ++index)
        set(index, sizes[read - 1]);
    // The layout is only rebuilt when a size really differs from the one assumed, which keeps the
    // current page from jumping for pages that were already right.
    if (changed && m_view)
        keepingCurrentPage([this] { m_view->setPagePointSizes(m_pointSizes); });
}

// The point sizes stay as they are, since the new source has the same pages; only the scroll
// values are put back after the view rebuilds.
void ViewerController::showSource(std::shared_ptr<const ViewerSource> source) {
    if (!m_loaded || !m_view)
        return;
    m_source = std::move(source);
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
    keepingCurrentPage([this, zoomLevel] { m_view->setZoomFactor(zoomLevel); });
}

int ViewerController::pageCount() const {
    return m_loaded ? m_pageCount : 0;
}

// The scroll is made with m_scrolling set, so scrolled cannot replace the requested page with the
// one the layout finds at that position; pageChanged follows the scroll.
void ViewerController::jumpToPage(int page) {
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
    // yPoints is turned into layout pixels by zoom and screen resolution before the layout picks a
    // scroll value that brings it near the top.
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

void ViewerController::scrollTo(int y) {
    m_scrolling = true;
    m_view->verticalScrollBar()->setValue(y);
    m_scrolling = false;
}

// Only the user's scrolling reaches the layout lookup; when it finds no page the current page
// stays as it was.
void ViewerController::scrolled() {
    if (m_scrolling || !m_loaded || !m_view)
        return;
    const std::optional<int> page = m_view->pageLayout().currentPageAt(m_view->verticalScrollBar()->value(),
                                                                       m_view->viewport()->height());
    if (page)
        setCurrentPage(*page);
}

// pageChanged fires only on a real change, so repeated jumps to the same page stay silent.
void ViewerController::setCurrentPage(int page) {
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT pageChanged(page);
}
