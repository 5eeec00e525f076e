/*
 * Maps Qt PDF text rectangles onto the page as shown. frameOf reads a page's crop box, media box
 * and /Rotate through QPDF into a PageFrame; toShownPage uses that frame to undo Qt PDF's y flip,
 * turn user space into the shown page's coordinates and flip back to a top-left origin.
 */
#include "match_geometry.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <utility>

namespace MatchGeometry {

PageFrame frameOf(QPDFPageObjectHelper& page) {
    const QPDFObjectHandle::Rectangle crop = page.getCropBox(false, false).getArrayAsRectangle();
    const QPDFObjectHandle::Rectangle media = page.getMediaBox(false).getArrayAsRectangle();
    // What shows is the crop box within the media box.
    PageFrame frame{std::max(std::min(crop.llx, crop.urx), std::min(media.llx, media.urx)),
                    std::max(std::min(crop.lly, crop.ury), std::min(media.lly, media.ury)),
                    std::min(std::max(crop.llx, crop.urx), std::max(media.llx, media.urx)),
                    std::min(std::max(crop.lly, crop.ury), std::max(media.lly, media.ury)), 0};
    if (frame.x1 <= frame.x0 || frame.y1 <= frame.y0) // no overlap: the media box
        frame = {std::min(media.llx, media.urx), std::min(media.lly, media.ury),
                 std::max(media.llx, media.urx), std::max(media.lly, media.ury), 0};
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger())
        frame.rotation = int(((rotate.getIntValue() % 360) + 360) % 360) / 90 * 90;
    return frame;
}

QRectF toShownPage(const QRectF& qtPdfRect, const PageFrame& frame) {
    const double width = frame.x1 - frame.x0, height = frame.y1 - frame.y0;
    const bool turned = frame.rotation == 90 || frame.rotation == 270;
    // A quarter turn swaps the shown page's width and height.
    const double shownHeight = turned ? width : height;
    // Back to user space: Qt PDF flipped y against the shown height.
    const double left = qtPdfRect.left(), right = qtPdfRect.right();
    const double top = shownHeight - qtPdfRect.top(), bottom = top - qtPdfRect.height();
    // User space to the shown page, origin bottom-left.
    auto shown = [&](double x, double y) -> std::pair<double, double> {
        switch (frame.rotation) {
        case 90:
            // Example: frame 0..612 by 0..792 at 90, user point (0,0) lands at (0, 612).
            return {y - frame.y0, frame.x1 - x};
        case 180:
            return {frame.x1 - x, frame.y1 - y};
        case 270:
            return {frame.y1 - y, x - frame.x0};
        default:
            return {x - frame.x0, y - frame.y0};
        }
    };
    // Opposite corners are mapped, then reordered with min and max, since rotation changes which
    // corner is which.
    const auto [ax, ay] = shown(left, bottom);
    const auto [bx, by] = shown(right, top);
    // Origin top-left.
    return QRectF(QPointF(std::min(ax, bx), shownHeight - std::max(ay, by)),
                  QPointF(std::max(ax, bx), shownHeight - std::min(ay, by)));
}

} // namespace MatchGeometry
