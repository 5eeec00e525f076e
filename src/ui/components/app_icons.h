#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's icon set (Material outlined), tinted to a colour.
// Names are the files under assets/icons without ".svg": "refresh", "logout",
// "download", "menu_book", "broken_image", "arrow_back", "zoom_in", "zoom_out",
// "chevron_left", "chevron_right", "expand_more", "expand_less", "print",
// "content_copy", "close".
namespace AppIcons {

QIcon icon(const QString& name, const QColor& color);
// Rendered once per name, colour, size and ratio, then taken from QPixmapCache
// (the window's thread only, as every pixmap).
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 2.0);
// The key a rendering is kept under.
QString cacheKey(const QString& name, const QColor& color, int size, qreal devicePixelRatio);

} // namespace AppIcons
