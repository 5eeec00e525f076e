#include "page_geometry.h"

#include "pdf_failure.h"

#include <algorithm>
#include <cmath>

namespace {

bool readRectangle(QPDFObjectHandle box, QPDFObjectHandle::Rectangle& out) {
    if (!box.isRectangle())
        return false;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    // getArrayAsRectangle does not normalise: a box may be given by any two corners.
    out = QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                      std::max(r.lly, r.ury));
    return std::isfinite(out.llx) && std::isfinite(out.lly) && std::isfinite(out.urx) &&
           std::isfinite(out.ury);
}

bool hasArea(const QPDFObjectHandle::Rectangle& r) {
    return r.urx > r.llx && r.ury > r.lly;
}

} // namespace

int normalisedRotation(long long declared) {
    const long long reduced = ((declared % 360) + 360) % 360;
    return reduced % 90 == 0 ? static_cast<int>(reduced) : 0;
}

PageGeometry PageGeometry::of(QPDFPageObjectHelper page) {
    return withPdfFailures([&] {
        QPDFObjectHandle::Rectangle media;
        if (!readRectangle(page.getMediaBox(), media) || !hasArea(media))
            throw PdfFailure("The page has no valid media box");

        QPDFObjectHandle::Rectangle box = media;
        QPDFObjectHandle::Rectangle crop;
        if (readRectangle(page.getAttribute("/CropBox", false), crop)) {
            // A crop box only ever narrows the media box.
            const QPDFObjectHandle::Rectangle clipped(
                std::max(crop.llx, media.llx), std::max(crop.lly, media.lly), std::min(crop.urx, media.urx),
                std::min(crop.ury, media.ury));
            if (hasArea(clipped))
                box = clipped;
        }

        int rotation = 0;
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger())
            rotation = normalisedRotation(rotate.getIntValue());
        else if (rotate.isNumber() && std::isfinite(rotate.getNumericValue()) &&
                 std::abs(rotate.getNumericValue()) < 1e9)
            rotation = normalisedRotation(std::llround(rotate.getNumericValue()));
        return PageGeometry(box, rotation, pageUserUnit(page));
    });
}

double pageUserUnit(QPDFPageObjectHelper page) {
    // Not inherited: only the page's own dictionary can set it.
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (!unit.isNumber())
        return 1.0;
    const double value = unit.getNumericValue();
    return std::isfinite(value) && value > 0 && value <= largestUserUnit ? value : 1.0;
}

PageGeometry PageGeometry::plain(double width, double height) {
    return PageGeometry(QPDFObjectHandle::Rectangle(0, 0, width, height), 0, 1.0);
}

double PageGeometry::displayedWidth() const {
    return m_rotation % 180 == 0 ? width() : height();
}

double PageGeometry::displayedHeight() const {
    return m_rotation % 180 == 0 ? height() : width();
}

QPDFMatrix PageGeometry::boxToOrigin() const {
    QPDFMatrix m(m_unit, 0, 0, m_unit, 0, 0);
    m.concat(QPDFMatrix(1, 0, 0, 1, -m_box.llx, -m_box.lly));
    return m;
}

QPDFMatrix PageGeometry::toDisplayed() const {
    const double x0 = m_box.llx, y0 = m_box.lly, x1 = m_box.urx, y1 = m_box.ury;
    QPDFMatrix turned;
    switch (m_rotation) {
    case 90: // clockwise: the box's left edge becomes the top edge
        turned = QPDFMatrix(0, -1, 1, 0, -y0, x1);
        break;
    case 180:
        turned = QPDFMatrix(-1, 0, 0, -1, x1, y1);
        break;
    case 270:
        turned = QPDFMatrix(0, 1, -1, 0, y1, -x0);
        break;
    default:
        turned = QPDFMatrix(1, 0, 0, 1, -x0, -y0);
    }
    // Turned in user units, then scaled to points.
    QPDFMatrix m(m_unit, 0, 0, m_unit, 0, 0);
    m.concat(turned);
    return m;
}

QPDFMatrix placeAtTopLeft(double left, double top, double contentHeight, double targetHeight) {
    return QPDFMatrix(1, 0, 0, 1, left, targetHeight - top - contentHeight);
}

QPDFMatrix quarterTurnClockwiseAt(double originX, double originY, double contentHeight, double targetHeight) {
    // Content point (u, v), PDF space of the content, is (u, contentHeight - v) for
    // a reader; turned clockwise about the origin it lands at
    // (originX - (contentHeight - v), originY + u), which is y = targetHeight - originY - u in PDF space.
    return QPDFMatrix(0, -1, 1, 0, originX - contentHeight, targetHeight - originY);
}
