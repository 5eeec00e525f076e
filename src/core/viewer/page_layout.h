#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSizeF>

#include <optional>

// Where the pages of a document sit in a continuous, vertically scrolled view,
// in view pixels: pages one below the other, `spacing` apart, centred in the
// wider of the widest page and the viewport, with margins around all.
class PageLayout {
public:
    PageLayout() = default;
    static PageLayout compute(const QList<QSizeF>& pagePointSizes, qreal pixelsPerPoint, int viewportWidth,
                              const QMargins& margins, int spacing);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // Geometry of a 1-based page; an empty rectangle outside 1..pageCount.
    QRect pageRect(int page) const;
    // The 1-based pages whose rectangles meet `area` (view pixels), top to
    // bottom; found by halving, since the pages lie one below the other.
    QList<int> pagesIn(const QRect& area) const;
    QSize documentSize() const { return m_documentSize; }
    int spacing() const { return m_spacing; }

    // The 1-based page that counts as current at a vertical scroll position:
    // the page under a probe line. The line sits at 40 % of the viewport's
    // height, but over the first viewport-height of the scroll range it comes
    // down from the top, and over the last one it goes on to the bottom, so
    // that every page, the first and the last included, becomes current on
    // the way through. A probe between two pages belongs to the page above.
    // None when the document does not scroll (all of it fits).
    std::optional<int> currentPageAt(int scrollY, int viewportHeight) const;

    // The scroll position that shows a 1-based page's top edge (with the gap
    // above it) at the top of the viewport, before limiting to the range.
    int scrollYForPage(int page) const;

    // The scroll position that puts a point of a page (in page pixels from its
    // top-left) near the top third of the viewport.
    int scrollYToReveal(int page, qreal yInPage, int viewportHeight) const;

private:
    QList<QRect> m_pages;
    QSize m_documentSize;
    int m_spacing = 0;
};
