#include "viewer_pdf_view.h"

#include "viewer/viewer_threads.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QScreen>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Flattens a rendered tile (alpha not premultiplied) onto the page's white, in
// place, so that painting it is a copy. A loop of its own: Qt's conversions of
// large images hand slices to the global thread pool, which this avoids.
QImage onWhite(QImage image) {
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = qPremultiply(line[x]);
            const int white = 255 - qAlpha(pixel);
            line[x] = qRgb(qRed(pixel) + white, qGreen(pixel) + white, qBlue(pixel) + white);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

QImage renderTile(QPdfDocument* doc, const ViewerPdfView::TileKey& key) {
    if (key.area == QRect(QPoint(0, 0), key.pageSize))
        return doc->render(key.page - 1, key.pageSize);
    // Qt PDF 6.4 scales a clipped render by (clip width - 1) / image width:
    // a clip one pixel wider and taller than the image gives the exact scale.
    QPdfDocumentRenderOptions options;
    options.setScaledSize(key.pageSize);
    options.setScaledClipRect(QRect(key.area.topLeft(), key.area.size() + QSize(1, 1)));
    return doc->render(key.page - 1, key.area.size(), options);
}

qint64 bytesOf(const QImage& image) {
    return image.sizeInBytes();
}

} // namespace

size_t qHash(const ViewerPdfView::TileKey& key, size_t seed) {
    return qHashMulti(seed, key.page, key.pageSize.width(), key.pageSize.height(), key.area.x(),
                      key.area.y());
}

ViewerPdfView::ViewerPdfView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    connect(&m_rendering, &QFutureWatcher<RenderedTile>::finished, this, &ViewerPdfView::takeRenderedTile);
}

ViewerPdfView::~ViewerPdfView() {
    // The render thread keeps its document for the next tile: let it go. A
    // render still running ends on its own; nothing here waits for it.
    if (m_source) {
        const ViewerSource* gone = m_source.get();
        (void)QtConcurrent::run(ViewerThreads::renderPool(),
                                [gone] { ViewerSource::releaseOnThisThread(gone); });
    }
}

void ViewerPdfView::setSource(std::shared_ptr<const ViewerSource> source,
                              const QList<QSizeF>& pagePointSizes) {
    if (m_source && m_source != source) {
        const ViewerSource* gone = m_source.get();
        (void)QtConcurrent::run(ViewerThreads::renderPool(),
                                [gone] { ViewerSource::releaseOnThisThread(gone); });
    }
    m_source = std::move(source);
    m_pointSizes = m_source ? pagePointSizes : QList<QSizeF>();
    dropTiles();
    relayout();
}

void ViewerPdfView::setPagePointSizes(const QList<QSizeF>& pagePointSizes) {
    if (!m_source || pagePointSizes.size() != m_pointSizes.size())
        return;
    m_pointSizes = pagePointSizes;
    relayout(); // the next paint lets go of tiles of another size
}

qreal ViewerPdfView::screenResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
}

void ViewerPdfView::setZoomFactor(qreal zoom) {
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
    verticalScrollBar()->setRange(0, std::max(0, document.height() - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, document.width() - view.width()));
    viewport()->update();
}

void ViewerPdfView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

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
    return (QSizeF(m_layout.pageRect(page).size()) * devicePixelRatioF()).toSize();
}

QList<ViewerPdfView::TileKey> ViewerPdfView::tilesInView(int page, const QRect& pageRect,
                                                         const QRect& shown) const {
    // The page's grid of near-equal tiles, none over maxTileSide a side.
    const QSize size = devicePageSize(page);
    QList<TileKey> keys;
    if (size.isEmpty())
        return keys;
    const int columns = (size.width() + maxTileSide - 1) / maxTileSide;
    const int rows = (size.height() + maxTileSide - 1) / maxTileSide;
    const int tileWidth = (size.width() + columns - 1) / columns;
    const int tileHeight = (size.height() + rows - 1) / rows;
    const qreal ratio = devicePixelRatioF();
    // What is shown of the page, in the page's device pixels.
    const QRectF visible = QRectF(shown.intersected(pageRect).translated(-pageRect.topLeft()));
    const QRectF device(visible.topLeft() * ratio, visible.size() * ratio);
    const int firstColumn = std::clamp(int(device.left()) / tileWidth, 0, columns - 1);
    const int lastColumn = std::clamp(int(std::ceil(device.right())) / tileWidth, 0, columns - 1);
    const int firstRow = std::clamp(int(device.top()) / tileHeight, 0, rows - 1);
    const int lastRow = std::clamp(int(std::ceil(device.bottom())) / tileHeight, 0, rows - 1);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QRect area(column * tileWidth, row * tileHeight,
                             std::min(tileWidth, size.width() - column * tileWidth),
                             std::min(tileHeight, size.height() - row * tileHeight));
            if (!area.isEmpty())
                keys.append({page, size, area});
        }
    return keys;
}

QList<int> ViewerPdfView::renderedPages() const {
    QList<int> pages;
    const QRect shown = viewport()->rect().translated(scrollOffset());
    for (const int page : m_layout.pagesIn(shown)) {
        const QRect rect = m_layout.pageRect(page);
        const QList<TileKey> keys = tilesInView(page, rect, shown);
        if (!keys.isEmpty() && std::all_of(keys.cbegin(), keys.cend(),
                                           [this](const TileKey& key) { return m_tiles.contains(key); }))
            pages.append(page);
    }
    return pages;
}

QList<int> ViewerPdfView::keptPages() const {
    QList<int> pages;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        if (!pages.contains(it.key().page))
            pages.append(it.key().page);
    std::sort(pages.begin(), pages.end());
    return pages;
}

void ViewerPdfView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    m_wanted.clear();
    if (!m_source || m_layout.pageCount() == 0)
        return;
    ++m_paintCount;
    const QPoint scroll = scrollOffset();
    const QRect shown = viewport()->rect().translated(scroll);
    const qreal ratio = devicePixelRatioF();
    int firstPage = 0, lastPage = 0;
    for (const int page : m_layout.pagesIn(shown)) {
        const QRect rect = m_layout.pageRect(page);
        if (!firstPage)
            firstPage = page;
        lastPage = page;
        painter.fillRect(rect.translated(-scroll).intersected(event->rect()), Qt::white); // until drawn
        for (const TileKey& key : tilesInView(page, rect, shown)) {
            auto found = m_tiles.find(key);
            if (found == m_tiles.end()) {
                m_wanted.append(key);
                continue;
            }
            found->lastShown = m_paintCount;
            const QPointF at = QPointF(rect.topLeft() - scroll) + QPointF(key.area.topLeft()) / ratio;
            painter.drawImage(at, found->image);
        }
    }
    trimTiles(firstPage, lastPage);
    renderNextTile();

    if (m_markedPage < 1 || m_markedRectangles.isEmpty())
        return;
    const QRect pageRect = m_layout.pageRect(m_markedPage);
    const QSizeF points = m_pointSizes.value(m_markedPage - 1);
    if (pageRect.isEmpty() || points.isEmpty())
        return;
    const qreal sx = pageRect.width() / points.width();
    const qreal sy = pageRect.height() / points.height();
    painter.translate(pageRect.topLeft() - scroll);
    painter.setPen(QPen(QColor(0xE6, 0x7E, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0xC1, 0x07, 110));
    for (const QRectF& r : m_markedRectangles)
        painter.drawRect(
            QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).adjusted(-1, -1, 1, 1));
}

void ViewerPdfView::trimTiles(int firstPage, int lastPage) {
    // Tiles of another zoom, or of pages beyond the neighbours of those in
    // view, go; then the least recently shown until the budget holds.
    // The images were made on the render thread: they are freed on a worker.
    QList<QImage> gone;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const bool far = firstPage && (it.key().page < firstPage - 1 || it.key().page > lastPage + 1);
        if (far || it.key().pageSize != devicePageSize(it.key().page)) {
            m_imageBytes -= bytesOf(it->image);
            gone.append(std::move(it->image));
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    while (m_imageBytes > imageBudgetBytes && !m_tiles.isEmpty()) {
        auto oldest = m_tiles.begin();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (it->lastShown < oldest->lastShown)
                oldest = it;
        if (oldest->lastShown == m_paintCount)
            break; // all in view: a screen's worth is far below the budget
        m_imageBytes -= bytesOf(oldest->image);
        gone.append(std::move(oldest->image));
        m_tiles.erase(oldest);
    }
    if (!gone.isEmpty())
        ViewerThreads::releaseOnWorker(std::move(gone));
}

void ViewerPdfView::renderNextTile() {
    // One tile at a time, the next chosen from what is on screen when the last
    // one ends: tiles scrolled past meanwhile are never rendered.
    while (!m_wanted.isEmpty() && m_tiles.contains(m_wanted.first()))
        m_wanted.removeFirst();
    if (m_renderRunning || m_wanted.isEmpty() || !m_source)
        return;
    const TileKey key = m_wanted.takeFirst();
    const std::shared_ptr<const ViewerSource> source = m_source;
    const qreal ratio = devicePixelRatioF();
    const int generation = m_generation;
    m_renderRunning = true;
    m_rendering.setFuture(QtConcurrent::run(ViewerThreads::renderPool(), [source, key, ratio, generation] {
        ViewerThreads::yieldToUiThread();
        QImage image;
        if (QPdfDocument* doc = ViewerSource::documentOnThisThread(source))
            image = onWhite(renderTile(doc, key));
        image.setDevicePixelRatio(ratio);
        return RenderedTile{key, generation, std::move(image)};
    }));
}

void ViewerPdfView::takeRenderedTile() {
    m_renderRunning = false;
    const RenderedTile rendered = m_rendering.future().result();
    if (rendered.generation == m_generation && !rendered.image.isNull() &&
        rendered.key.pageSize == devicePageSize(rendered.key.page) && !m_tiles.contains(rendered.key)) {
        m_tiles.insert(rendered.key, Tile{rendered.image, m_paintCount});
        m_imageBytes += bytesOf(rendered.image);
        const qreal ratio = devicePixelRatioF();
        const QRect page = m_layout.pageRect(rendered.key.page);
        const QRectF area(QPointF(rendered.key.area.topLeft()) / ratio,
                          QSizeF(rendered.key.area.size()) / ratio);
        viewport()->update(area.translated(page.topLeft() - scrollOffset()).toAlignedRect());
        Q_EMIT pageRendered(rendered.key.page);
    }
    // The next one from the latest paint (the update above repaints soon anyway).
    renderNextTile();
}

void ViewerPdfView::dropTiles() {
    ++m_generation;
    if (!m_tiles.isEmpty())
        ViewerThreads::releaseOnWorker(std::exchange(m_tiles, {}));
    m_imageBytes = 0;
    m_wanted.clear();
    viewport()->update();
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
    QAbstractScrollArea::keyPressEvent(event);
}
