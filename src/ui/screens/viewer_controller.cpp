#include "viewer_controller.h"

#include "viewer_pdf_view.h"

#include "utils/diagnostics.h"

#include <QPdfDocument>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

ViewerController::ViewerController(QObject* parent) : QObject(parent), m_document(new QPdfDocument(this)) {}

ViewerController::~ViewerController() {
    if (m_view)
        m_view->setDocument(nullptr);
}

void ViewerController::attach(ViewerPdfView* view) {
    m_view = view;
    view->setDocument(m_document);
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
    QPointer<ViewerController> self(this);
    QTimer::singleShot(0, this, [this, self, path] {
        if (!self)
            return;
        const QPdfDocument::Error error = m_document->load(path);
        if (error != QPdfDocument::Error::None || m_document->status() != QPdfDocument::Status::Ready ||
            m_document->pageCount() < 1) {
            Q_EMIT loadFailed();
            return;
        }
        m_loaded = true;
        m_pageCount = m_document->pageCount();
        m_currentPage = 1;
        if (m_view) {
            m_scrolling = true;
            m_view->verticalScrollBar()->setValue(0);
            m_scrolling = false;
        }
        Q_EMIT documentLoaded(m_document);
    });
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
    const double within = page.height() > 0 ? double(scroll - page.top()) / page.height() : 0.0;
    m_scrolling = true;
    m_view->setZoomFactor(zoomLevel);
    const QRect after = m_view->pageLayout().pageRect(m_currentPage);
    if (m_loaded && !after.isEmpty())
        m_view->verticalScrollBar()->setValue(after.top() + qRound(within * after.height()));
    m_scrolling = false;
}

int ViewerController::pageCount() const {
    return m_loaded ? m_pageCount : 0;
}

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

void ViewerController::scrolled() {
    if (m_scrolling || !m_loaded || !m_view)
        return;
    const std::optional<int> page = m_view->pageLayout().currentPageAt(m_view->verticalScrollBar()->value(),
                                                                       m_view->viewport()->height());
    if (page)
        setCurrentPage(*page);
}

void ViewerController::setCurrentPage(int page) {
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT pageChanged(page);
}
