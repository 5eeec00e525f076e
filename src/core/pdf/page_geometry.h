#pragma once

#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

// Where a page's content lies and how a reader sees it. All conversions between
// the readers' view (origin at the top-left corner, y down) and PDF user space
// (origin at the bottom-left, y up, boxes that need not start at 0,0) happen here.
class PageGeometry {
public:
    // The crop box (clipped to the media box; the media box when there is no
    // crop box), normalised, the page rotation (inherited, reduced to 0, 90,
    // 180 or 270) and the page's /UserUnit (points per unit of its user space, 1
    // when absent or unusable). Throws PdfFailure when the page has no usable box.
    static PageGeometry of(QPDFPageObjectHelper page);
    // A page whose visible area is 0 0 width height, not rotated.
    static PageGeometry plain(double width, double height);

    // The visible box in the page's own user space (what a copy of its content clips to).
    const QPDFObjectHandle::Rectangle& box() const { return m_box; }
    int rotation() const { return m_rotation; }
    // Points per unit of the page's user space. Every size and matrix below is
    // in points with it applied, so a copy drawn through them has the page's
    // true size and needs no /UserUnit of its own.
    double userUnit() const { return m_unit; }

    // Size of the box before rotation, in points.
    double width() const { return (m_box.urx - m_box.llx) * m_unit; }
    double height() const { return (m_box.ury - m_box.lly) * m_unit; }
    // Size as a reader sees it: exchanged for 90 and 270 degrees.
    double displayedWidth() const;
    double displayedHeight() const;

    // From the page's user space to its box with the origin moved to 0,0, in
    // points, and no rotation (what a copy that keeps /Rotate must draw).
    QPDFMatrix boxToOrigin() const;
    // From the page's user space to the page as displayed: rotation applied,
    // the displayed page's bottom-left corner at 0,0.
    QPDFMatrix toDisplayed() const;

private:
    PageGeometry(QPDFObjectHandle::Rectangle box, int rotation, double unit)
        : m_box(box), m_rotation(rotation), m_unit(unit) {}

    QPDFObjectHandle::Rectangle m_box;
    int m_rotation = 0;
    double m_unit = 1.0;
};

// Drawing content of the given height with its top-left corner at (left, top),
// measured from the top-left corner of a target page `targetHeight` high, y down:
// the translation in the target's PDF space (y up).
QPDFMatrix placeAtTopLeft(double left, double top, double contentHeight, double targetHeight);

// Content `contentHeight` high drawn with its top-left corner at the readers'
// point (originX, originY) of a target page `targetHeight` high and turned there a
// quarter turn clockwise as viewed: the content's top edge runs down from that
// point and the content extends to the left of it.
QPDFMatrix quarterTurnClockwiseAt(double originX, double originY, double contentHeight, double targetHeight);

// The rotation a page declares, reduced to 0, 90, 180 or 270 (others read as 0).
int normalisedRotation(long long declared);

// The page's /UserUnit: a positive finite number up to `largestUserUnit`, else 1.
double pageUserUnit(QPDFPageObjectHelper page);
inline constexpr double largestUserUnit = 75000.0;
