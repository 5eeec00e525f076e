/*
 * Computes page rectangles for a vertically stacked, centred view and answers scroll questions
 * from them. compute scales each page to pixels, centres it and stacks pages downwards; pagesIn
 * and currentPageAt rely on that ascending order to search by halving.
 */
#include "page_layout.h"

#include <algorithm>

PageLayout PageLayout::compute(const QList<QSizeF>& pagePointSizes, qreal pixelsPerPoint, int viewportWidth,
                               const QMargins& margins, int spacing) {
    PageLayout layout;
    layout.m_spacing = spacing;
    int widest = 0;
    for (const QSizeF& points : pagePointSizes) {
        // toSize rounds each side to the nearest pixel.
        const QSize size = (points * pixelsPerPoint).toSize();
        widest = std::max(widest, size.width());
        layout.m_pages.append(QRect(QPoint(0, 0), size));
    }
    const int totalWidth = widest + margins.left() + margins.right();
    int y = margins.top();
    for (QRect& page : layout.m_pages) {
        // Example: widest 600, margins 20 and 20, viewport 900: a 500-wide page gets x = 200,
        // while documentSize keeps width 640.
        const int x = (std::max(totalWidth, viewportWidth) - page.width()) / 2;
        page.moveTopLeft(QPoint(x, y));
        // Spacing follows every page, the last included, before the bottom margin.
        y += page.height() + spacing;
    }
    y += margins.bottom();
    layout.m_documentSize = QSize(totalWidth, y);
    return layout;
}

QRect PageLayout::pageRect(int page) const {
    if (page < 1 || page > pageCount())
        return {};
    return m_pages[page - 1];
}

QList<int> PageLayout::pagesIn(const QRect& area) const {
    QList<int> pages;
    if (area.isEmpty())
        return pages;
    // The first page whose bottom reaches the area's top.
    const auto first = std::lower_bound(m_pages.cbegin(), m_pages.cend(), area.top(),
                                        [](const QRect& page, int top) { return page.bottom() < top; });
    // Stops at the first page starting below the area; intersects drops pages the area misses
    // sideways.
    for (auto it = first; it != m_pages.cend() && it->top() <= area.bottom(); ++it)
        if (it->intersects(area))
            pages.append(static_cast<int>(it - m_pages.cbegin()) + 1);
    return pages;
}

std::optional<int> PageLayout::currentPageAt(int scrollY, int viewportHeight) const {
    const int maxScroll = m_documentSize.height() - viewportHeight;
    if (m_pages.isEmpty() || maxScroll <= 0)
        return std::nullopt;
    scrollY = std::clamp(scrollY, 0, maxScroll);
    // Where the probe sits in the viewport, 0 (top) to 1 (bottom): it moves
    // down to 40 % over the first viewport-height of scrolling, stays there,
    // and moves on to the bottom over the last one.
    const double edge = std::min<double>(viewportHeight, maxScroll / 2.0);
    double fraction = 0.4;
    if (scrollY < edge)
        fraction = 0.4 * scrollY / edge;
    else if (scrollY > maxScroll - edge)
        fraction = 0.4 + 0.6 * (scrollY - (maxScroll - edge)) / edge;
    const double probe = scrollY + viewportHeight * fraction;
    // The last page whose top is at or above the probe.
    const auto after = std::upper_bound(m_pages.cbegin(), m_pages.cend(), probe,
                                        [](double y, const QRect& r) { return y < r.top(); });
    // A probe in the top margin still counts as page 1.
    if (after == m_pages.cbegin())
        return 1;
    // The 0-based index of the page after is the 1-based number of the page before.
    return static_cast<int>(after - m_pages.cbegin());
}

int PageLayout::scrollYForPage(int page) const {
    const QRect rect = pageRect(page);
    if (rect.isEmpty())
        return 0;
    // Clamped to 0 when the gap above page 1 reaches past the top.
    return std::max(0, rect.top() - m_spacing);
}

int PageLayout::scrollYToReveal(int page, qreal yInPage, int viewportHeight) const {
    const QRect rect = pageRect(page);
    if (rect.isEmpty())
        return 0;
    return std::max(0, rect.top() + static_cast<int>(yInPage) - viewportHeight / 3);
}
