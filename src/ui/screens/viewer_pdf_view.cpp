/*
 * Subclasses QPdfView and paints the pages itself from images rendered on the render pool. Each
 * document change, and each status change of that document, waits for the worker, clears the
 * cached images, bumps m_generation and rereads point sizes, from which pageLayout is computed
 * with the zoom and viewport width. A paint draws the images whose size fits the layout, fills
 * white for the rest, records the visible pages and keeps only those and their neighbours cached.
 * It then starts rendering the first visible page without a fitting image. When that single
 * watched future finishes, takeRenderedPage stores the image if its generation still matches,
 * repaints that page and starts the next render.
 */
#include "viewer_pdf_view.h"

#include "viewer/viewer_threads.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Flattens a rendered page (alpha not premultiplied) onto the page's white, in
// place, so that painting it is a copy. A loop of its own: Qt's conversions of
// large images hand slices to the global thread pool, which this avoids.
QImage onWhite(QImage image) {
    // Pixels are then read as ARGB32, with non-premultiplied alpha.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Premultiplying and then adding 255 − alpha composites the pixel over white. Example:
            // red 200 at alpha 128 premultiplies to about 100, plus 127 gives 227. A premultiplied
            // channel never exceeds alpha, so the sum stays within 255.
            const QRgb pixel = qPremultiply(line[x]);
            const int white = 255 - qAlpha(pixel);
            line[x] = qRgb(qRed(pixel) + white, qGreen(pixel) + white, qBlue(pixel) + white);
        }
    }
    // The alpha bytes no longer matter; relabelling as RGB32 makes drawing a plain copy without
    // blending.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

ViewerPdfView::ViewerPdfView(QWidget* parent) : QPdfView(parent) {
    setPageMode(PageMode::MultiPage);
    // Custom mode makes the view use the zoom factor it is given as is.
    setZoomMode(ZoomMode::Custom);
    setFocusPolicy(Qt::StrongFocus);
    // Each new document also gets a statusChanged hook, so the sizes are read once it becomes
    // Ready.
    connect(this, &QPdfView::documentChanged, this, [this](QPdfDocument* doc) {
        dropPageImages();
        readPageSizes();
        if (doc)
            connect(doc, &QPdfDocument::statusChanged, this, [this] {
                dropPageImages();
                readPageSizes();
            });
    });
    connect(&m_rendering, &QFutureWatcher<RenderedPage>::finished, this, &ViewerPdfView::takeRenderedPage);
}

ViewerPdfView::~ViewerPdfView() {
    // The worker renders from the document, which may go right after this view.
    m_rendering.waitForFinished();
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
    // Example: 96 logical dpi gives 96/72 ≈ 1.333 pixels per point; without a screen the value is
    // 1.
    return screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
}

PageLayout ViewerPdfView::pageLayout() const {
    // An empty layout has no pages, so paintEvent fills the background and stops.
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

QList<int> ViewerPdfView::renderedPages() const {
    const PageLayout layout = pageLayout();
    QList<int> pages;
    for (auto it = m_pageImages.cbegin(); it != m_pageImages.cend(); ++it)
        if (it.value().size() == imageSize(layout.pageRect(it.key())))
            pages.append(it.key());
    std::sort(pages.begin(), pages.end());
    return pages;
}

QSize ViewerPdfView::imageSize(const QRect& pageRect) const {
    // Device pixels: a 600×800 page rect at ratio 2 needs a 1200×1600 image.
    return (QSizeF(pageRect.size()) * devicePixelRatioF()).toSize();
}

void ViewerPdfView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    m_visiblePages.clear();
    const PageLayout layout = pageLayout();
    if (!document() || layout.pageCount() == 0)
        return;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect shown = viewport()->rect().translated(scroll);
    const QRect exposed = event->rect().translated(scroll);
    for (int page = 1; page <= layout.pageCount(); ++page) {
        const QRect rect = layout.pageRect(page);
        // Pages run top to bottom, so the first page below the viewport ends the loop.
        if (rect.top() > shown.bottom())
            break;
        if (!rect.intersects(shown))
            continue;
        // Visibility is judged against the whole viewport, not just the exposed region, so a
        // partial repaint still records every visible page.
        m_visiblePages.append(page);
        if (!rect.intersects(exposed))
            continue;
        const QImage image = m_pageImages.value(page);
        // An image of a stale size is never drawn scaled; the page shows white until it is
        // rendered again.
        if (!image.isNull() && image.size() == imageSize(rect))
            painter.drawImage(rect.topLeft() - scroll, image);
        else
            painter.fillRect(rect.translated(-scroll), Qt::white); // until its image is ready
    }

    // Only the pages on screen and their neighbours keep their images.
    if (!m_visiblePages.isEmpty()) {
        // Example: pages 4 to 6 visible keeps images for 3 to 7. Neighbours are only kept, never
        // rendered ahead.
        const int first = m_visiblePages.first() - 1, last = m_visiblePages.last() + 1;
        for (auto it = m_pageImages.begin(); it != m_pageImages.end();)
            it = (it.key() < first || it.key() > last) ? m_pageImages.erase(it) : std::next(it);
    }
    renderNextPage();

    if (m_markedPage < 1 || m_markedRectangles.isEmpty())
        return;
    const QRect pageRect = layout.pageRect(m_markedPage);
    // value gives an empty size for a page out of range, and the check below then returns.
    const QSizeF points = m_pointSizes.value(m_markedPage - 1);
    if (pageRect.isEmpty() || points.isEmpty())
        return;
    // Scales match rectangles from points to layout pixels, per axis.
    const qreal sx = pageRect.width() / points.width();
    const qreal sy = pageRect.height() / points.height();
    painter.translate(pageRect.topLeft() - scroll);
    painter.setPen(QPen(QColor(0xE6, 0x7E, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0xC1, 0x07, 110));
    for (const QRectF& r : m_markedRectangles)
        painter.drawRect(
            QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).adjusted(-1, -1, 1, 1));
}

void ViewerPdfView::renderNextPage() {
    // One page at a time, the next chosen from what is on screen when the last
    // one ends: pages scrolled past meanwhile are never rendered.
    QPdfDocument* doc = document();
    // Only one render runs at a time.
    if (m_rendering.isRunning() || !doc || doc->status() != QPdfDocument::Status::Ready)
        return;
    const PageLayout layout = pageLayout();
    for (const int page : std::as_const(m_visiblePages)) {
        const QSize size = imageSize(layout.pageRect(page));
        if (size.isEmpty() || m_pageImages.value(page).size() == size)
            continue;
        const qreal ratio = devicePixelRatioF();
        // The generation is captured so an image rendered before a document change is dropped.
        const int generation = m_generation;
        m_rendering.setFuture(
            QtConcurrent::run(ViewerThreads::renderPool(), [doc, page, size, ratio, generation] {
                ViewerThreads::yieldToUiThread();
                // render takes a 0-based page index.
                QImage image = onWhite(doc->render(page - 1, size));
                image.setDevicePixelRatio(ratio);
                return RenderedPage{page, generation, std::move(image)};
            }));
        return;
    }
}

void ViewerPdfView::takeRenderedPage() {
    if (!m_rendering.isFinished())
        return; // a notice of a future no longer watched
    const RenderedPage rendered = m_rendering.future().result();
    // A null image is not stored.
    if (rendered.generation == m_generation && !rendered.image.isNull()) {
        m_pageImages.insert(rendered.page, rendered.image);
        const QRect rect = pageLayout().pageRect(rendered.page);
        const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // Only the page's rect, in viewport coordinates, is repainted.
        viewport()->update(rect.translated(-scroll));
        Q_EMIT pageRendered(rendered.page);
    }
    // Continues the chain until every visible page has an image of the right size.
    renderNextPage();
}

void ViewerPdfView::dropPageImages() {
    // The worker may be rendering from the document that is going away.
    m_rendering.waitForFinished();
    // A result still in flight carries the old generation and is dropped on arrival.
    ++m_generation;
    m_pageImages.clear();
    m_visiblePages.clear();
}

void ViewerPdfView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // With modifiers, these keys are handled by QPdfView as usual.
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
