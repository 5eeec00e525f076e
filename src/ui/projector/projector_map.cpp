/*
 * Draws a small top view of the table: the page with a corner mark, the projection window outline
 * and the two measure points, all placed through tableToMap. A drag moves the pattern's offset in
 * table units, using the transform frozen at the press. Arrow keys go to the state, and in
 * measuring mode a click is mapped to page coordinates for measureClick. It repaints on each
 * changed signal from the state.
 */
#include "projector_map.h"

#include "display/projector_state.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor paperColour(0xFA, 0xFA, 0xFA);
const QColor pageEdgeColour(0x9E, 0x9E, 0x9E);
const QColor windowColour(0x4C, 0xAF, 0x50);
const QColor measureColour(0xE6, 0x7E, 0x00);

} // namespace

ProjectorMap::ProjectorMap(ProjectorState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Pattern position map"));
    setAccessibleDescription(QStringLiteral(
        "Drag or use the arrow keys to move the pattern under the projection; Shift moves less."));
    setMinimumSize(160, 120);
    // Repaints the map on every change of the state.
    connect(state, &ProjectorState::changed, this, qOverload<>(&QWidget::update));
}

// Switching modes cancels any drag in progress.
void ProjectorMap::setMeasuring(bool measuring) {
    m_measuring = measuring;
    m_dragging = false;
    setCursor(measuring ? Qt::CrossCursor : Qt::OpenHandCursor);
    update();
}

// Table-to-widget transform: the frame is the window's bounds grown by the page's size on every
// side, scaled to fit the widget less 8 px and centred. A 100 by 50 frame in a 208 by 108 widget
// scales by min(2, 2) = 2. It returns nothing without a state, for an empty window or frame, or
// for a widget under 8 px.
std::optional<QTransform> ProjectorMap::tableToMap() const {
    if (!m_state || m_state->windowSize().isEmpty())
        return std::nullopt;
    // A fixed frame: the projection's outline and, around it, room for the
    // page wherever the pattern may be moved; the map does not rescale while
    // the pattern moves.
    const ProjectionView view = m_state->view();
    const QRectF window = view.windowOnTable(m_state->windowSize()).boundingRect();
    const QSizeF page = view.footprintSize();
    const QRectF frame = window.adjusted(-page.width(), -page.height(), page.width(), page.height());
    if (frame.isEmpty() || width() < 8 || height() < 8)
        return std::nullopt;
    const double scale = std::min((width() - 8) / frame.width(), (height() - 8) / frame.height());
    QTransform transform;
    transform.translate(width() / 2.0, height() / 2.0);
    transform.scale(scale, scale);
    transform.translate(-frame.center().x(), -frame.center().y());
    return transform;
}

void ProjectorMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x42, 0x42, 0x42));
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QTransform> toMap = tableToMap();
    if (!toMap)
        return;
    const ProjectionView view = m_state->view();
    // A QTransform product applies its left operand first, so page coordinates go to the table and
    // then to the map.
    const QTransform pageToMap = view.pageToTable() * *toMap;
    const QRectF page(QPointF(0, 0), m_state->pageSize());
    painter.setPen(QPen(pageEdgeColour, 1.0));
    painter.setBrush(paperColour);
    painter.drawPolygon(pageToMap.map(QPolygonF(page)));
    // The page's top-left corner, so that turns and mirroring show.
    const double mark = std::min(page.width(), page.height()) / 6.0;
    painter.setBrush(pageEdgeColour);
    painter.drawPolygon(pageToMap.map(QPolygonF({QPointF(0, 0), QPointF(mark, 0), QPointF(0, mark)})));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(windowColour, 2.0));
    painter.drawPolygon(toMap->map(view.windowOnTable(m_state->windowSize())));
    const std::optional<QPointF> a = m_state->measureA();
    const std::optional<QPointF> b = m_state->measureB();
    painter.setPen(QPen(measureColour, 2.0));
    if (a && b)
        painter.drawLine(pageToMap.map(*a), pageToMap.map(*b));
    for (const std::optional<QPointF>& point : {a, b})
        if (point)
            painter.drawEllipse(pageToMap.map(*point), 3.0, 3.0);
    // Draws a focus ring inside the edge, since the map takes keyboard focus.
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 2.0));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ProjectorMap::keyPressEvent(QKeyEvent* event) {
    if (!m_state)
        return QWidget::keyPressEvent(event);
    // Keys the state does not take as arrow moves go to the base handler.
    if (!m_state->moveByArrowKey(event->key(), event->modifiers() & Qt::ShiftModifier))
        return QWidget::keyPressEvent(event);
    event->accept();
}

void ProjectorMap::mousePressEvent(QMouseEvent* event) {
    const std::optional<QTransform> toMap = tableToMap();
    if (!m_state || !toMap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (m_measuring) {
        // Inverting the page-to-map transform turns the click position into page coordinates.
        const QTransform mapToPage = (m_state->view().pageToTable() * *toMap).inverted();
        m_state->measureClick(mapToPage.map(event->position()));
        return;
    }
    m_dragging = true;
    m_dragStart = event->position();
    m_offsetAtStart = m_state->offset();
    // The offset and transform at the press are kept, so every move is measured from the start and
    // no error accumulates.
    m_dragTransform = *toMap;
    setCursor(Qt::ClosedHandCursor);
}

void ProjectorMap::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !m_state)
        return;
    // In the frame the drag began in: the map may not move under the mouse.
    const QTransform mapToTable = m_dragTransform.inverted();
    // The difference of the two mapped points is the drag in table units, added to the offset the
    // drag began with.
    const QPointF moved = mapToTable.map(event->position()) - mapToTable.map(m_dragStart);
    m_state->moveTo(m_offsetAtStart + moved);
}

void ProjectorMap::mouseReleaseEvent(QMouseEvent* event) {
    // Applies the release position as a final move before the drag ends.
    if (m_dragging)
        mouseMoveEvent(event);
    m_dragging = false;
    setCursor(m_measuring ? Qt::CrossCursor : Qt::OpenHandCursor);
}
