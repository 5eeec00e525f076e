#pragma once

#include "page_tile_renderer.h"
#include "viewer/page_layout.h"
#include "viewer_source.h"

#include <QAbstractScrollArea>

#include <memory>

// The pages of a document one below the other, scrolled vertically, at a zoom,
// plus what the viewer screen needs from them: the page layout (to tell the
// current page from the scroll position), page keys and a marked find match.
//
// Pages are drawn from tiles of a PageTileRenderer, only where the page is on
// screen, at the resolution it is shown: an A0 plan at 300 % costs the tiles
// in view, not a gigabyte image.
class ViewerPdfView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qint64 imageBudgetBytes = PageTileRenderer::imageBudgetBytes;
    static constexpr int maxTileSide = PageTileRenderer::maxTileSide;

    explicit ViewerPdfView(QWidget* parent = nullptr);
    ~ViewerPdfView() override;

    // The document to show and its pages' sizes in points (shown, rotated), as
    // read on a worker; null shows nothing.
    void setSource(std::shared_ptr<const ViewerSource> source, const QList<QSizeF>& pagePointSizes);
    const std::shared_ptr<const ViewerSource>& source() const { return m_tiles.source(); }
    // New sizes for the same pages (sizes read after the first pages were
    // shown): the layout follows, tiles of pages whose size stays are kept.
    void setPagePointSizes(const QList<QSizeF>& pagePointSizes);
    // The pages' sizes in points, as shown (rotated).
    const QList<QSizeF>& pagePointSizes() const { return m_pointSizes; }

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
    QList<int> keptPages() const { return m_tiles.keptPages(); }
    // Bytes of the tile images kept now.
    qint64 imageBytes() const { return m_tiles.imageBytes(); }

Q_SIGNALS:
    // The document shown is another one (another file, or the chosen layers).
    void sourceChanged();
    // The same pages' sizes, read after the first pages were shown.
    void pagePointSizesChanged();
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
    using TileKey = PageTileRenderer::TileKey;

private:
    void relayout();
    QSize devicePageSize(int page) const;
    QList<TileKey> tilesInView(int page, const QRect& pageRect, const QRect& shown) const;
    void showTile(const TileKey& key);
    QPoint scrollOffset() const;

    QList<QSizeF> m_pointSizes;
    PageLayout m_layout;
    qreal m_zoom = 1.0;
    QMargins m_margins{6, 6, 6, 6};
    int m_spacing = 3;

    int m_markedPage = 0;
    QList<QRectF> m_markedRectangles;

    PageTileRenderer m_tiles;
};
