#include "app_icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace AppIcons {
namespace {

QPixmap render(const QString& name, const QColor& color, int pixels, qreal devicePixelRatio) {
    QFile file(QStringLiteral(":/assets/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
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

} // namespace

QString cacheKey(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // The ratio in its shortest exact form: 1.25 and 1.5 are different renderings.
    return QStringLiteral("AppIcons:%1:%2:%3:%4")
        .arg(name)
        .arg(color.rgba(), 8, 16, QLatin1Char('0'))
        .arg(size)
        .arg(devicePixelRatio, 0, 'g', 17);
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // Each rendering reads and draws an SVG, and screens ask for the same few
    // icons again and again (a list of 2,000 tiles among them).
    const QString key = cacheKey(name, color, size, devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(name, color, qRound(size * devicePixelRatio), devicePixelRatio);
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon icon(const QString& name, const QColor& color) {
    QIcon icon;
    for (const int size : {16, 20, 24, 32})
        icon.addPixmap(pixmap(name, color, size));
    return icon;
}

} // namespace AppIcons
