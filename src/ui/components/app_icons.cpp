#include "app_icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace AppIcons {

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    QFile file(QStringLiteral(":/assets/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon icon(const QString& name, const QColor& color) {
    QIcon icon;
    for (const int size : {16, 20, 24, 32})
        icon.addPixmap(pixmap(name, color, size));
    return icon;
}

} // namespace AppIcons
