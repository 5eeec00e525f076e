#pragma once

#include "page_geometry.h"

#include <QList>
#include <QRectF>

#include <qpdf/QPDFPageObjectHelper.hh>

// Where a page paints anything, as rectangles on the page as displayed
// (readers' coordinates: origin top-left, y down, points). Conservative: a
// rectangle may be larger than what it paints (clipping is ignored, text is
// taken a full em per character), never smaller, so that a region without any
// rectangle is blank for sure. Shadings, and content too deep or damaged to
// follow, count as painting the whole page. So does content (with the forms it
// draws) that decodes to more than maximumContentBytes: it is measured as it
// is decoded, and decoding stops there.
class PaintedExtent {
public:
    static constexpr long long maximumContentBytes = 32LL * 1024 * 1024;

    static PaintedExtent of(QPDFPageObjectHelper page, const PageGeometry& geometry);

    const QList<QRectF>& rectangles() const { return m_rectangles; }
    // Whether anything is painted within `region` of the displayed page.
    bool paintsWithin(const QRectF& region) const;
    // Whether the content was too large to measure (and so counts as painting the whole page).
    bool tooLarge() const { return m_tooLarge; }

private:
    QList<QRectF> m_rectangles;
    bool m_tooLarge = false;
};
