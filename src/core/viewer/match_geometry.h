#pragma once

#include <QRectF>

class QPDFPageObjectHelper;

// Where a found word sits on a page as the viewer shows it. Qt PDF reports
// text rectangles in the page's own (unrotated) coordinates, with only the
// vertical axis flipped against the shown page's height: on a page with a
// crop box away from the origin or with /Rotate the mark would land elsewhere.
namespace MatchGeometry {

// A page's visible box in PDF user space (y up) and its /Rotate (0, 90, 180, 270).
struct PageFrame {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int rotation = 0;
};

// The page's frame as PDF viewers read it: the crop box within the media box
// (the media box when there is none) and the inherited /Rotate, normalised.
PageFrame frameOf(QPDFPageObjectHelper& page);

// A rectangle as Qt PDF gives it, mapped to points from the shown page's top-left.
QRectF toShownPage(const QRectF& qtPdfRect, const PageFrame& frame);

} // namespace MatchGeometry
