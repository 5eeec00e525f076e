#pragma once

#include "viewer_source.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

// How rendered tiles are finished on the render thread before they are shown.
struct TileStyle {
    // Light lines on black instead of dark lines on white.
    bool inverted = false;
    // Dark lines grown by this many device pixels (a minimum filter), before inversion.
    int thickening = 0;
    bool operator==(const TileStyle& other) const {
        return inverted == other.inverted && thickening == other.thickening;
    }
    bool operator!=(const TileStyle& other) const { return !(*this == other); }
};

// Renders a document's pages as tiles on the viewer's render thread, each at
// most maxTileSide device pixels a side, and keeps them within
// imageBudgetBytes, the least recently shown going first. One tile renders at
// a time, the next chosen from what the latest paint wanted: tiles scrolled
// past meanwhile are never rendered. The UI thread never calls into Qt PDF
// (whose lock a long render holds) and never waits for a render: a render of
// a source or style that has gone is dropped when it ends.
//
// A paint runs beginPaint(), tile() for every tile it shows, endPaint().
class PageTileRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 imageBudgetBytes = 256LL * 1024 * 1024;
    static constexpr int maxTileSide = 1536;

    struct TileKey {
        int page = 0;   // 1-based
        QSize pageSize; // device pixels of the whole page: tiles of another size never match
        QRect area;     // device pixels within the page
        bool operator==(const TileKey& other) const {
            return page == other.page && pageSize == other.pageSize && area == other.area;
        }
    };

    // Whether a tile still belongs to what its owner shows (its page's size
    // now); tiles that do not are let go and renders of them dropped.
    using CurrentRule = std::function<bool(const TileKey&)>;

    explicit PageTileRenderer(CurrentRule current, QObject* parent = nullptr);
    ~PageTileRenderer() override;

    // The document to render; null renders nothing. Drops every tile.
    void setSource(std::shared_ptr<const ViewerSource> source);
    const std::shared_ptr<const ViewerSource>& source() const { return m_source; }

    // Drops every tile when the style changes.
    void setStyle(const TileStyle& style);
    const TileStyle& style() const { return m_style; }

    // The tiles of a page of `pageSize` device pixels (a grid of near-equal
    // tiles, none over maxTileSide a side) that meet `visible`, a rectangle
    // in the page's device pixels.
    static QList<TileKey> tilesIn(int page, QSize pageSize, const QRectF& visible);

    // A paint: the device pixel ratio the tiles are shown at.
    void beginPaint(qreal devicePixelRatio);
    // The tile's image, marked as shown; null when not rendered yet (it is
    // then wanted, in the order asked).
    const QImage* tile(const TileKey& key);
    // Lets go of tiles no longer current and of pages beyond the neighbours
    // of firstPage..lastPage (none when firstPage is 0), then of the least
    // recently shown beyond the budget; starts the next wanted render.
    void endPaint(int firstPage, int lastPage);

    bool contains(const TileKey& key) const { return m_tiles.contains(key); }
    // 1-based pages of which some tile is kept, at any size.
    QList<int> keptPages() const;
    // Bytes of the tile images kept now.
    qint64 imageBytes() const { return m_imageBytes; }
    // Lets go of every tile; renders under way are dropped.
    void dropTiles();

Q_SIGNALS:
    // A tile is ready and kept: its owner repaints where it lies.
    void tileReady(const PageTileRenderer::TileKey& key);

private:
    struct RenderedTile {
        TileKey key;
        int generation = 0;
        QImage image;
    };
    struct Tile {
        QImage image;
        quint64 lastShown = 0;
    };

    void renderNextTile();
    void takeRenderedTile();

    CurrentRule m_current;
    std::shared_ptr<const ViewerSource> m_source;
    TileStyle m_style;
    qreal m_ratio = 1.0;
    QHash<TileKey, Tile> m_tiles;
    qint64 m_imageBytes = 0;
    quint64 m_paintCount = 0;
    QList<TileKey> m_wanted; // tiles shown without an image, as of the last paint
    QFutureWatcher<RenderedTile> m_rendering;
    bool m_renderRunning = false;
    int m_generation = 0; // a tile rendered for an earlier source or style is dropped
};

size_t qHash(const PageTileRenderer::TileKey& key, size_t seed = 0);

// The finishing steps, on any thread: exposed for tests.
namespace TileFinish {
// Flattens a render (alpha not premultiplied) onto white, in place.
QImage onWhite(QImage image);
// Each pixel becomes the darkest of those from `before` pixels left of (or
// above) it to `after` right of (or below) it: a separable minimum filter,
// which grows dark lines by `after` to the left and top and by `before` to
// the right and bottom.
void thicken(QImage& image, int before, int after);
void invert(QImage& image);
} // namespace TileFinish
