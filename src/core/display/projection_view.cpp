#include "projection_view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

// Keeps the part of a convex polygon where the affine function is >= 0
// (Sutherland-Hodgman against one half-plane).
QPolygonF clipped(const QPolygonF& polygon, const std::function<double(QPointF)>& inside) {
    QPolygonF result;
    const qsizetype count = polygon.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF from = polygon[i];
        const QPointF to = polygon[(i + 1) % count];
        const double fromValue = inside(from);
        const double toValue = inside(to);
        if (fromValue >= 0)
            result.append(from);
        if ((fromValue >= 0) != (toValue >= 0)) {
            const double t = fromValue / (fromValue - toValue);
            result.append(from + (to - from) * t);
        }
    }
    return result;
}

QPolygonF clippedToRect(QPolygonF polygon, const QRectF& rect) {
    polygon = clipped(polygon, [&](QPointF p) { return p.x() - rect.left(); });
    polygon = clipped(polygon, [&](QPointF p) { return rect.right() - p.x(); });
    polygon = clipped(polygon, [&](QPointF p) { return p.y() - rect.top(); });
    polygon = clipped(polygon, [&](QPointF p) { return rect.bottom() - p.y(); });
    return polygon;
}

// w of the projective transform at a point.
double weightAt(const QTransform& t, QPointF p) {
    return t.m13() * p.x() + t.m23() * p.y() + t.m33();
}

// The points of the convex polygon on the line {p : axis coordinate = value},
// as the range of the other coordinate; empty when the line misses it.
std::optional<std::pair<double, double>> crossing(const QPolygonF& polygon, bool vertical, double value) {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    const qsizetype count = polygon.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % count];
        const double a0 = vertical ? a.x() : a.y();
        const double b0 = vertical ? b.x() : b.y();
        const double a1 = vertical ? a.y() : a.x();
        const double b1 = vertical ? b.y() : b.x();
        if ((a0 - value) * (b0 - value) > 0)
            continue;
        if (a0 == b0) {
            low = std::min({low, a1, b1});
            high = std::max({high, a1, b1});
        } else {
            const double at = a1 + (value - a0) / (b0 - a0) * (b1 - a1);
            low = std::min(low, at);
            high = std::max(high, at);
        }
    }
    if (!(high > low))
        return std::nullopt;
    return std::make_pair(low, high);
}

} // namespace

ProjectionView::ProjectionView(QSizeF pageInches, ProjectionOptions options, ProjectorCalibration calibration)
    : m_pageSize(pageInches), m_options(options), m_calibration(std::move(calibration)) {
    const int turns = ((m_options.quarterTurns % 4) + 4) % 4;
    m_options.quarterTurns = turns;
    const double w = m_pageSize.width();
    const double h = m_pageSize.height();
    // Exact matrices (no sine of a rounded angle): a clockwise quarter turn
    // on a y-down table takes (x, y) to (-y, x).
    static constexpr int cosine[4] = {1, 0, -1, 0};
    static constexpr int sine[4] = {0, 1, 0, -1};
    const QTransform mirror = m_options.mirrored ? QTransform(-1, 0, 0, 1, w, 0) : QTransform();
    const QTransform turn(cosine[turns], sine[turns], -sine[turns], cosine[turns], 0, 0);
    const QTransform turned = mirror * turn;
    const QRectF bounds = turned.mapRect(QRectF(0, 0, w, h));
    m_pageToTable = turned * QTransform::fromTranslate(m_options.offsetInches.x() - bounds.left(),
                                                       m_options.offsetInches.y() - bounds.top());
}

QSizeF ProjectionView::footprintSize() const {
    return m_options.quarterTurns % 2 == 0 ? m_pageSize : m_pageSize.transposed();
}

QRectF ProjectionView::footprint() const {
    return QRectF(m_options.offsetInches, footprintSize());
}

QPolygonF ProjectionView::windowOnTable(QSizeF windowSize) const {
    if (windowSize.isEmpty())
        return QPolygonF();
    const QTransform toTable = m_calibration.projectorToTable();
    const QPolygonF window(QRectF(QPointF(0, 0), windowSize));
    QPolygonF corners;
    for (int i = 0; i < 4; ++i) // QPolygonF(QRectF) closes the outline with a fifth point
        corners.append(window[i]);
    // Window pixels whose w is not positive see no point of the table plane
    // (beyond the horizon of a steep keystone): leave them out before dividing.
    double largest = 0;
    for (const QPointF& corner : std::as_const(corners))
        largest = std::max(largest, std::fabs(weightAt(toTable, corner)));
    const double least = largest * 1e-6;
    const QPolygonF seen = clipped(corners, [&](QPointF p) { return weightAt(toTable, p) - least; });
    // Divided here: QTransform::map raises a small w to a near plane of its own.
    QPolygonF onTable;
    for (const QPointF& p : seen) {
        const double w = weightAt(toTable, p);
        onTable.append(QPointF((toTable.m11() * p.x() + toTable.m21() * p.y() + toTable.m31()) / w,
                               (toTable.m12() * p.x() + toTable.m22() * p.y() + toTable.m32()) / w));
    }
    return onTable;
}

QPolygonF ProjectionView::windowOnPage(QSizeF windowSize) const {
    return tableToPage().map(windowOnTable(windowSize));
}

QRectF ProjectionView::pageAreaShown(QSizeF windowSize) const {
    const QPolygonF shown = clippedToRect(windowOnPage(windowSize), QRectF(QPointF(0, 0), m_pageSize));
    if (shown.size() < 3)
        return QRectF();
    const QRectF bounds = shown.boundingRect();
    return bounds.isEmpty() ? QRectF() : bounds;
}

QList<QLineF> ProjectionView::checkGridLines(QSizeF windowSize) const {
    const QPolygonF table = windowOnTable(windowSize);
    QList<QLineF> lines;
    if (table.size() < 3)
        return lines;
    // Near a horizon the window covers the table for miles, in squares finer
    // than a pixel: draw the squares within twice the largest rectangle.
    const double reach = 2 * maximumTableSideInches;
    const QRectF bounds = table.boundingRect().intersected(QRectF(-reach, -reach, 2 * reach, 2 * reach));
    const QTransform toProjector = m_calibration.tableToProjector();
    for (double x = std::ceil(bounds.left()); x <= bounds.right(); ++x) {
        if (const auto range = crossing(table, true, x))
            lines.append(toProjector.map(QLineF(x, range->first, x, range->second)));
    }
    for (double y = std::ceil(bounds.top()); y <= bounds.bottom(); ++y) {
        if (const auto range = crossing(table, false, y))
            lines.append(toProjector.map(QLineF(range->first, y, range->second, y)));
    }
    return lines;
}

double ProjectionView::projectorPixelsPerInchAt(QPointF pageInches) const {
    const QTransform t = pageToProjector();
    const double x = pageInches.x();
    const double y = pageInches.y();
    const double w = t.m13() * x + t.m23() * y + t.m33();
    if (!(w > 0))
        return 0;
    const double u = (t.m11() * x + t.m21() * y + t.m31()) / w;
    const double v = (t.m12() * x + t.m22() * y + t.m32()) / w;
    // The Jacobian of (u, v) and its larger singular value.
    const double a = (t.m11() - u * t.m13()) / w;
    const double b = (t.m21() - u * t.m23()) / w;
    const double c = (t.m12() - v * t.m13()) / w;
    const double d = (t.m22() - v * t.m23()) / w;
    const double sum = a * a + b * b + c * c + d * d;
    const double determinant = a * d - b * c;
    const double root = std::sqrt(std::max(0.0, sum * sum - 4 * determinant * determinant));
    return std::sqrt((sum + root) / 2);
}
