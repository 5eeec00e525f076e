#include "viewer_pdf_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>

ViewerPdfView::ViewerPdfView(QWidget* parent) : QPdfView(parent) {
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::Custom);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPdfView::documentChanged, this, [this](QPdfDocument* doc) {
        readPageSizes();
        if (doc)
            connect(doc, &QPdfDocument::statusChanged, this, &ViewerPdfView::readPageSizes);
    });
}

void ViewerPdfView::readPageSizes() {
    m_pointSizes.clear();
    QPdfDocument* doc = document();
    if (!doc || doc->status() != QPdfDocument::Status::Ready)
        return;
    const int count = doc->pageCount();
    m_pointSizes.reserve(count);
    for (int page = 0; page < count; ++page)
        m_pointSizes.append(doc->pagePointSize(page));
}

qreal ViewerPdfView::screenResolution() {
    // The view takes its resolution from the primary screen when it is made.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
}

PageLayout ViewerPdfView::pageLayout() const {
    if (m_pointSizes.isEmpty())
        return {};
    return PageLayout::compute(m_pointSizes, screenResolution() * zoomFactor(), viewport()->width(),
                               documentMargins(), pageSpacing());
}

void ViewerPdfView::setMarkedMatch(int page, const QList<QRectF>& rectangles) {
    m_markedPage = page;
    m_markedRectangles = rectangles;
    viewport()->update();
}

void ViewerPdfView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
    if (m_markedPage < 1 || m_markedRectangles.isEmpty() || !document())
        return;
    const QRect pageRect = pageLayout().pageRect(m_markedPage);
    if (pageRect.isEmpty())
        return;
    const QSizeF points = m_pointSizes.value(m_markedPage - 1);
    if (points.isEmpty())
        return;
    const qreal sx = pageRect.width() / points.width();
    const qreal sy = pageRect.height() / points.height();
    QPainter painter(viewport());
    painter.translate(pageRect.left() - horizontalScrollBar()->value(),
                      pageRect.top() - verticalScrollBar()->value());
    painter.setPen(QPen(QColor(0xE6, 0x7E, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0xC1, 0x07, 110));
    for (const QRectF& r : m_markedRectangles)
        painter.drawRect(
            QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).adjusted(-1, -1, 1, 1));
}

void ViewerPdfView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (event->modifiers() == Qt::NoModifier) {
            Q_EMIT pageKeyPressed(event->key());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QPdfView::keyPressEvent(event);
}
