/*
 * Serves the logo pixmap scaled to a requested height or fitted in a box. Each size is scaled once
 * from the double-density source and then reused from QPixmapCache under a key that names that
 * size.
 */
#include "app_logo.h"

#include <QPixmapCache>

namespace AppLogo {
namespace {

constexpr qreal pictureRatio = 2.0;

QPixmap source() {
    // QPixmap::load keeps the decoded picture in QPixmapCache under its file name.
    QPixmap picture;
    picture.load(QStringLiteral(":/assets/images/tavrel-logo.png"));
    return picture;
}

// Scaled by `scale` (of the source) once, then taken from the cache.
template <typename Scale> QPixmap cached(const QString& key, Scale scale) {
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = source();
    // A source that fails to load is returned as the null pixmap and not cached, so the next call
    // tries again.
    if (pixmap.isNull())
        return pixmap;
    // Scaling to twice the logical size and marking the ratio as 2.0 means that, for example,
    // ofHeight(40) is an 80-pixel-high pixmap that lays out 40 units high.
    pixmap = scale(pixmap);
    pixmap.setDevicePixelRatio(pictureRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QPixmap ofHeight(int logicalHeight) {
    return cached(QStringLiteral("tavrel-logo-h%1").arg(logicalHeight), [&](const QPixmap& picture) {
        return picture.scaledToHeight(qRound(logicalHeight * pictureRatio), Qt::SmoothTransformation);
    });
}

QPixmap fittedIn(const QSize& logicalBox) {
    return cached(QStringLiteral("tavrel-logo-%1x%2").arg(logicalBox.width()).arg(logicalBox.height()),
                  [&](const QPixmap& picture) {
                      return picture.scaled(logicalBox * pictureRatio, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation);
                  });
}

void preload() {
    source();
}

} // namespace AppLogo
