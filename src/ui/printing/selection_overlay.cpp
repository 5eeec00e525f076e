/*
 * Paints only the rectangle in area, red at alpha 51 of 255, and leaves the rest of the widget
 * transparent.
 */
#include "selection_overlay.h"

#include <QPainter>

SelectionOverlay::SelectionOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(area, QColor(255, 0, 0, 51));
}
