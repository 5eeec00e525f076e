/*
 * A small red handle that turns left-button drags into steps: a press records the global pointer
 * position, each move reports the change since the last position to the callback, and a release
 * forgets it. Global positions keep the steps right while the handle moves with the area it
 * resizes.
 */
#include "selection_handle.h"

#include <QMouseEvent>
#include <QPainter>

SelectionHandle::SelectionHandle(std::function<void(double, double)> onDrag, QWidget* parent)
    : QWidget(parent), m_onDrag(std::move(onDrag)) {
    setFixedSize(size, size);
    setCursor(Qt::SizeFDiagCursor);
}

void SelectionHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::red);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    // The drag grip: three short diagonals, 12 px across.
    painter.setPen(QPen(Qt::white, 1.2));
    // With c at (3,3), each line runs from (15, 15 - 4i) to (15 - 4i, 15); for i = 3 that is
    // (15,3) to (3,15).
    const QPointF c(3, 3);
    for (int i = 1; i <= 3; ++i)
        painter.drawLine(c + QPointF(12, 12 - 4 * i), c + QPointF(12 - 4 * i, 12));
}

void SelectionHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_last = event->globalPosition();
}

void SelectionHandle::mouseMoveEvent(QMouseEvent* event) {
    // Ignores moves with no recorded press or with the left button no longer held.
    if (!m_last || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF now = event->globalPosition();
    const QPointF delta = now - *m_last;
    m_last = now;
    m_onDrag(delta.x(), delta.y());
}

void SelectionHandle::mouseReleaseEvent(QMouseEvent*) {
    m_last.reset();
}
