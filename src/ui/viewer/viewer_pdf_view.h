#pragma once

#include "viewer/page_layout.h"
#include "viewer_source.h"

#include <QAbstractScrollArea>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>

#include <memory>

// The pages of a document one below the other, scrolled vertically, at a zoom,
// plus what the viewer screen needs from them: the page layout (to tell the
// current page from the scroll position), page keys and a marked find match.
//
// Pages are drawn from tiles rendered on the viewer's render thread, each at
// most maxTileSide device pixels a side, only where the page is on screen, at
// the resolution it is shown: an A0 plan at 300 % costs the tiles in view, not
// a gigabyte image. Tiles are kept within imageBudgetBytes, the least recently
// shown going first. The UI thread never calls into Qt PDF (whose lock a long
// render holds) and never waits for a render: a render of a document that has
// gone is simply dropped when it ends.
class ViewerPdfView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qint64 imageBudgetBytes = 256LL * 1024 * 1024;
    static constexpr int maxTileSide = 1536;

    explicit ViewerPdfView(QWidget* parent = nullptr);
    ~ViewerPdfView() override;

    // The document to show and its pages' sizes in points (shown, rotated), as
    // read on a worker; null shows nothing.
    void setSource(std::shared_ptr<const ViewerSource> source, const QList<QSizeF>& pagePointSizes);
    const std::shared_ptr<const ViewerSource>& source() const { return m_source; }
    // New sizes for the same pages (sizes read after the first pages were
    // shown): the layout follows, tiles of pages whose size stays are kept.
    void setPagePointSizes(const QList<QSizeF>& pagePointSizes);

    qreal zoomFactor() const { return m_zoom; }
    void setZoomFactor(qreal zoom);
    QMargins documentMargins() const { return m_margins; }
    int pageSpacing() const { return m_spacing; }

    // The layout as the view draws it now; empty until a document is set.
    PageLayout pageLayout() const { return m_layout; }
    // Pixels per point at zoom 1.0.
    static qreal screenResolution();

    // Marks rectangles (in points from the page's top-left) on a 1-based page;
    // page 0 clears the mark.
    void setMarkedMatch(int page, const QList<QRectF>& rectangles);
    int markedPage() const { return m_markedPage; }

    // 1-based pages on screen whose every tile in view is ready at the size shown now.
    QList<int> renderedPages() const;
    // 1-based pages of which some tile is kept, at any size.
    QList<int> keptPages() const;
    // Bytes of the tile images kept now.
    qint64 imageBytes() const { return m_imageBytes; }

Q_SIGNALS:
    // Page Up, Page Down, Home or End pressed in the view.
    void pageKeyPressed(int key);
    // A tile of a page is ready and has been scheduled for painting.
    void pageRendered(int page);
    void zoomFactorChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

public:
    struct TileKey {
        int page = 0;
        QSize pageSize; // device pixels of the whole page: tiles of another zoom never match
        QRect area;     // device pixels within the page
        bool operator==(const TileKey& other) const {
            return page == other.page && pageSize == other.pageSize && area == other.area;
        }
    };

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

    void relayout();
    QSize devicePageSize(int page) const;
    QList<TileKey> tilesInView(int page, const QRect& pageRect, const QRect& shown) const;
    void dropTiles();
    void trimTiles(int firstPage, int lastPage);
    void renderNextTile();
    void takeRenderedTile();
    QPoint scrollOffset() const;

    std::shared_ptr<const ViewerSource> m_source;
    QList<QSizeF> m_pointSizes;
    PageLayout m_layout;
    qreal m_zoom = 1.0;
    QMargins m_margins{6, 6, 6, 6};
    int m_spacing = 3;

    int m_markedPage = 0;
    QList<QRectF> m_markedRectangles;

    QHash<TileKey, Tile> m_tiles;
    qint64 m_imageBytes = 0;
    quint64 m_paintCount = 0;
    QList<TileKey> m_wanted; // tiles in view without an image, as of the last paint
    QFutureWatcher<RenderedTile> m_rendering;
    bool m_renderRunning = false;
    int m_generation = 0; // a tile rendered for an earlier source is dropped
};

size_t qHash(const ViewerPdfView::TileKey& key, size_t seed = 0);
