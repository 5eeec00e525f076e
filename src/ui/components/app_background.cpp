/*
 * Paints white under the background picture scaled to cover the widget; the child fills the widget
 * through a margin-free layout.
 */
#include "app_background.h"

#include <QPainter>
#include <QVBoxLayout>

AppBackground::AppBackground(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child), m_image(QStringLiteral(":/assets/images/BG.png")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

QRectF AppBackground::coverSourceRect(const QSizeF& image, const QSizeF& area) {
    // An empty image or area gives an empty rectangle instead of dividing by zero.
    if (image.isEmpty() || area.isEmpty())
        return {};
    // The larger ratio makes the picture cover both sides: image 1000×500 on area 400×400 gives
    // scale 0.8, visible 500×500, and x 250, y 0.
    const qreal scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF visible(area.width() / scale, area.height() / scale);
    return {(image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2, visible.width(),
            visible.height()};
}

void AppBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // In device pixels, the units of the pixmap's source rectangle.
    const QSizeF imageSize = m_image.deviceIndependentSize() * m_image.devicePixelRatio();
    painter.drawPixmap(QRectF(rect()), m_image, coverSourceRect(imageSize, size()));
}
