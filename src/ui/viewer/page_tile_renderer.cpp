/*
 * Renders PDF pages as image tiles on a worker pool and caches them for the UI thread. A paint
 * calls beginPaint, then tile() for each visible key, and every miss is collected in m_wanted.
 * endPaint then evicts tiles that are far away, stale or least recently shown, and starts at most
 * one render. takeRenderedTile stores the result only if its generation, the current rule and the
 * key's absence all still hold, emits tileReady, and starts the next render. setSource, setStyle
 * and dropTiles increment the generation so late results are discarded, and the TileFinish helpers
 * flatten, thicken and invert each render before it is kept.
 */
#include "page_tile_renderer.h"

#include "viewer/viewer_threads.h"

#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace TileFinish {

// A loop of its own: Qt's conversions of large images hand slices to the
// global thread pool, which this avoids.
QImage onWhite(QImage image) {
    // The image is worked on as non-premultiplied ARGB32 so each pixel's own alpha can be read
    // back; qPremultiply below then yields the colour already scaled by that alpha.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Compositing over white is premultiplied colour plus (255 - alpha) of white. For
            // example, black at alpha 128 premultiplies to 0 and becomes grey 127, and a fully
            // transparent pixel becomes white 255.
            const QRgb pixel = qPremultiply(line[x]);
            const int white = 255 - qAlpha(pixel);
            line[x] = qRgb(qRed(pixel) + white, qGreen(pixel) + white, qBlue(pixel) + white);
        }
    }
    // qRgb already wrote alpha 255 into every pixel, so the buffer is relabelled as RGB32 in
    // place, with no copy or conversion.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

namespace {

// The darkest of each channel over [i - before, i + after] along one line of
// `count` pixels `stride` apart.
void minimumAlong(QRgb* first, int count, qsizetype stride, int before, int after,
                  std::vector<QRgb>& scratch) {
    // The line is copied first so that each window reads original values rather than minima
    // already written earlier in this pass.
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[size_t(i)] = first[i * stride];
    // The window is brute force, costing count × (before + after + 1) reads, and is clipped at
    // both ends so edge pixels take a shorter span. For example, with count 10, before 1 and after
    // 2, pixel 0 reads 0..2 and pixel 9 reads 8..9.
    for (int i = 0; i < count; ++i) {
        const int from = std::max(0, i - before);
        const int to = std::min(count - 1, i + after);
        int r = 255, g = 255, b = 255;
        for (int j = from; j <= to; ++j) {
            const QRgb p = scratch[size_t(j)];
            r = std::min(r, qRed(p));
            g = std::min(g, qGreen(p));
            b = std::min(b, qBlue(p));
        }
        first[i * stride] = qRgb(r, g, b);
    }
}

} // namespace

// Two one-dimensional passes over the same buffer: because the column pass runs on the row minima,
// the result is the minimum over a rectangle spanning before+after+1 pixels each way.
void thicken(QImage& image, int before, int after) {
    // Returns early for a null image, or when neither reach is positive.
    if ((before <= 0 && after <= 0) || image.isNull())
        return;
    // minimumAlong reads the buffer as 32-bit QRgb values, so any other format is converted first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> scratch;
    // The stride is counted in pixels, not bytes, because scanlines may be padded; one pointer
    // then walks rows with step 1 and columns with step stride.
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (int y = 0; y < image.height(); ++y)
        minimumAlong(pixels + y * stride, image.width(), 1, before, after, scratch);
    for (int x = 0; x < image.width(); ++x)
        minimumAlong(pixels + x, image.height(), stride, before, after, scratch);
}

// The image must already hold 32-bit pixels, as onWhite's result does, since its scanlines are
// read as QRgb; alpha is rewritten as 255.
void invert(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(255 - qRed(line[x]), 255 - qGreen(line[x]), 255 - qBlue(line[x]));
    }
}

} // namespace TileFinish

namespace {

// The whole page renders directly at pageSize. Any other area renders only its clip of the page
// scaled to pageSize, into an image exactly area.size() large.
QImage renderArea(QPdfDocument* doc, int page, QSize pageSize, const QRect& area) {
    if (area == QRect(QPoint(0, 0), pageSize))
        return doc->render(page - 1, pageSize);
    // Qt PDF 6.4 scales a clipped render by (clip width - 1) / image width:
    // a clip one pixel wider and taller than the image gives the exact scale.
    QPdfDocumentRenderOptions options;
    options.setScaledSize(pageSize);
    options.setScaledClipRect(QRect(area.topLeft(), area.size() + QSize(1, 1)));
    return doc->render(page - 1, area.size(), options);
}

// Splits the thickening into before = t/2 and after = the rest. For example, t 3 gives before 1
// and after 2, and t 1 gives before 0 and after 1.
QImage renderTile(QPdfDocument* doc, const PageTileRenderer::TileKey& key, const TileStyle& style) {
    const int before = style.thickening / 2;
    const int after = style.thickening - before;
    // after is at most 0 only when the thickening is at most 0, so the tile is rendered exactly,
    // with no margin.
    if (after <= 0) {
        QImage image = TileFinish::onWhite(renderArea(doc, key.page, key.pageSize, key.area));
        if (style.inverted)
            TileFinish::invert(image);
        return image;
    }
    // Lines just outside the tile grow into it: render a margin around it.
    const QRect page(QPoint(0, 0), key.pageSize);
    // The margin is after on every side, which covers both reaches because after ≥ before, and it
    // is clipped to the page. For example, area (0,0,1536,1536) with after 2 on a 3000×3000 page
    // gives wider (0,0,1538,1538).
    const QRect wider = key.area.adjusted(-after, -after, after, after).intersected(page);
    QImage image = TileFinish::onWhite(renderArea(doc, key.page, key.pageSize, wider));
    // A render of any other size, such as a null one, is returned as null, and takeRenderedTile
    // refuses to keep a null image.
    if (image.size() != wider.size())
        return {};
    TileFinish::thicken(image, before, after);
    // Crops back to the tile in wider's coordinates. Inversion comes after thickening, so lines
    // are grown while still dark and only then shown light.
    image = image.copy(key.area.translated(-wider.topLeft()));
    if (style.inverted)
        TileFinish::invert(image);
    return image;
}

} // namespace

// Area width and height are left out of the hash; equal keys still hash alike because operator==
// compares every field.
size_t qHash(const PageTileRenderer::TileKey& key, size_t seed) {
    return qHashMulti(seed, key.page, key.pageSize.width(), key.pageSize.height(), key.area.x(),
                      key.area.y());
}

// m_current decides both eviction in endPaint and acceptance in takeRenderedTile. The watcher's
// finished signal delivers each render back on this object's thread.
PageTileRenderer::PageTileRenderer(CurrentRule current, QObject* parent)
    : QObject(parent), m_current(std::move(current)) {
    connect(&m_rendering, &QFutureWatcher<RenderedTile>::finished, this, &PageTileRenderer::takeRenderedTile);
}

PageTileRenderer::~PageTileRenderer() {
    // The render thread keeps its document for the next tile: let it go. A
    // render still running ends on its own; nothing here waits for it.
    if (m_source) {
        const ViewerSource* gone = m_source.get();
        (void)QtConcurrent::run(ViewerThreads::renderPool(),
                                [gone] { ViewerSource::releaseOnThisThread(gone); });
    }
    // Tile images are handed to a worker to be freed, as endPaint does.
    if (!m_tiles.isEmpty())
        ViewerThreads::releaseOnWorker(std::exchange(m_tiles, {}));
}

void PageTileRenderer::setSource(std::shared_ptr<const ViewerSource> source) {
    // The old source's per-thread document is released only when the source really changes;
    // setting the same source again still drops every tile.
    if (m_source && m_source != source) {
        const ViewerSource* gone = m_source.get();
        (void)QtConcurrent::run(ViewerThreads::renderPool(),
                                [gone] { ViewerSource::releaseOnThisThread(gone); });
    }
    m_source = std::move(source);
    // dropTiles increments the generation, so a render of the previous source that is still
    // running is discarded when it finishes.
    dropTiles();
}

void PageTileRenderer::setStyle(const TileStyle& style) {
    // An equal style keeps the cached tiles.
    if (style == m_style)
        return;
    m_style = style;
    dropTiles();
}

// Splits the page into ceil(w / maxTileSide) columns of ceil(w / columns) pixels each, and rows
// likewise. For example, width 4000 gives 3 columns of 1334 pixels, and the last column is 4000 -
// 2668 = 1332 wide.
QList<PageTileRenderer::TileKey> PageTileRenderer::tilesIn(int page, QSize size, const QRectF& visible) {
    QList<TileKey> keys;
    // visible is clipped to the page first; an empty page or no overlap yields no keys.
    const QRectF device = visible.intersected(QRectF(QPointF(0, 0), QSizeF(size)));
    if (size.isEmpty() || device.isEmpty())
        return keys;
    const int columns = (size.width() + maxTileSide - 1) / maxTileSide;
    const int rows = (size.height() + maxTileSide - 1) / maxTileSide;
    const int tileWidth = (size.width() + columns - 1) / columns;
    const int tileHeight = (size.height() + rows - 1) / rows;
    // Clamping keeps the first and last indices inside the grid, even for edges that sit on or
    // past the page boundary.
    const int firstColumn = std::clamp(int(device.left()) / tileWidth, 0, columns - 1);
    const int lastColumn = std::clamp(int(std::ceil(device.right())) / tileWidth, 0, columns - 1);
    const int firstRow = std::clamp(int(device.top()) / tileHeight, 0, rows - 1);
    const int lastRow = std::clamp(int(std::ceil(device.bottom())) / tileHeight, 0, rows - 1);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QRect area(column * tileWidth, row * tileHeight,
                             std::min(tileWidth, size.width() - column * tileWidth),
                             std::min(tileHeight, size.height() - row * tileHeight));
            // Skips any tile that would have no width or height at the page edge.
            if (!area.isEmpty())
                keys.append({page, size, area});
        }
    return keys;
}

void PageTileRenderer::beginPaint(qreal devicePixelRatio) {
    // The counter is the recency stamp used by eviction. The wanted list is rebuilt from scratch,
    // so only what the latest paint asked for gets rendered.
    ++m_paintCount;
    m_ratio = devicePixelRatio;
    m_wanted.clear();
}

const QImage* PageTileRenderer::tile(const TileKey& key) {
    auto found = m_tiles.find(key);
    if (found == m_tiles.end()) {
        m_wanted.append(key);
        return nullptr;
    }
    // Stamps the tile with this paint, so eviction treats it as in view.
    found->lastShown = m_paintCount;
    return &found->image;
}

QList<int> PageTileRenderer::keptPages() const {
    QList<int> pages;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        if (!pages.contains(it.key().page))
            pages.append(it.key().page);
    // Returns distinct pages in ascending order; the linear contains check makes this pages ×
    // tiles in cost.
    std::sort(pages.begin(), pages.end());
    return pages;
}

void PageTileRenderer::endPaint(int firstPage, int lastPage) {
    // Tiles of another size, or of pages beyond the neighbours of those in
    // view, go; then the least recently shown until the budget holds.
    // The images were made on the render thread: they are freed on a worker.
    QList<QImage> gone;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        // A firstPage of 0 turns the neighbour rule off. Otherwise pages firstPage-1 through
        // lastPage+1 stay; for example, pages 5..6 in view keep pages 4..7.
        const bool far = firstPage && (it.key().page < firstPage - 1 || it.key().page > lastPage + 1);
        if (far || !m_current(it.key())) {
            m_imageBytes -= it->image.sizeInBytes();
            gone.append(std::move(it->image));
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    // Each round scans every tile for the lowest lastShown, so eviction is quadratic in the worst
    // case.
    while (m_imageBytes > imageBudgetBytes && !m_tiles.isEmpty()) {
        auto oldest = m_tiles.begin();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (it->lastShown < oldest->lastShown)
                oldest = it;
        if (oldest->lastShown == m_paintCount)
            break; // all in view: a screen's worth is far below the budget
        m_imageBytes -= oldest->image.sizeInBytes();
        gone.append(std::move(oldest->image));
        m_tiles.erase(oldest);
    }
    if (!gone.isEmpty())
        ViewerThreads::releaseOnWorker(std::move(gone));
    // Starts a render now that m_wanted reflects this paint.
    renderNextTile();
}

void PageTileRenderer::renderNextTile() {
    // Skips wanted keys that are already kept, such as a key asked for twice or one that arrived
    // since.
    while (!m_wanted.isEmpty() && m_tiles.contains(m_wanted.first()))
        m_wanted.removeFirst();
    // Only one render runs at a time. Without a source nothing renders, and m_wanted stays until
    // the next paint rebuilds it.
    if (m_renderRunning || m_wanted.isEmpty() || !m_source)
        return;
    const TileKey key = m_wanted.takeFirst();
    // Everything the worker needs is copied by value, so later changes on the UI thread never
    // reach it; the generation records what the render was for.
    const std::shared_ptr<const ViewerSource> source = m_source;
    const qreal ratio = m_ratio;
    const int generation = m_generation;
    const TileStyle style = m_style;
    m_renderRunning = true;
    m_rendering.setFuture(
        QtConcurrent::run(ViewerThreads::renderPool(), [source, key, ratio, generation, style] {
            ViewerThreads::yieldToUiThread();
            QImage image;
            // If this thread has no document for the source, the image stays null and
            // takeRenderedTile drops it.
            if (QPdfDocument* doc = ViewerSource::documentOnThisThread(source))
                image = renderTile(doc, key, style);
            image.setDevicePixelRatio(ratio);
            return RenderedTile{key, generation, std::move(image)};
        }));
}

void PageTileRenderer::takeRenderedTile() {
    // Cleared first so that the renderNextTile call at the end can start another render.
    m_renderRunning = false;
    const RenderedTile rendered = m_rendering.future().result();
    // The tile is kept only if no source or style change came in between, the render produced an
    // image, the owner still shows that size, and the key is not already kept.
    if (rendered.generation == m_generation && !rendered.image.isNull() && m_current(rendered.key) &&
        !m_tiles.contains(rendered.key)) {
        // lastShown is set to the current paint count, so a fresh tile is not the first to be
        // evicted.
        m_tiles.insert(rendered.key, Tile{rendered.image, m_paintCount});
        m_imageBytes += rendered.image.sizeInBytes();
        Q_EMIT tileReady(rendered.key);
    }
    // The next one from the latest paint (the owner's repaint follows soon anyway).
    renderNextTile();
}

void PageTileRenderer::dropTiles() {
    // Incrementing the generation is what invalidates a render in flight. m_renderRunning stays
    // true until that render finishes, so a new one never overlaps it.
    ++m_generation;
    if (!m_tiles.isEmpty())
        ViewerThreads::releaseOnWorker(std::exchange(m_tiles, {}));
    m_imageBytes = 0;
    m_wanted.clear();
}
