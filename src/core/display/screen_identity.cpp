#include "screen_identity.h"

#include <QStringList>
#include <QUrl>

namespace {

// Percent-escapes all but lower-case letters, digits and "-.~": no '/', '\\' or
// control character reaches the key, '_' is free to separate the fields, and
// upper-case letters are escaped so that a store which folds case (the Windows
// registry) still tells "Dell" from "DELL". '%' itself is escaped, so the text
// reads back one way only.
QString escaped(const QString& field) {
    return QString::fromLatin1(QUrl::toPercentEncoding(field, QByteArray(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"));
}

} // namespace

QString ScreenIdentity::settingsKey() const {
    const QStringList fields = {escaped(name), escaped(manufacturer), escaped(model), escaped(serialNumber),
                                QString::number(pixelSize.width()) + QLatin1Char('x') +
                                    QString::number(pixelSize.height())};
    return fields.join(QLatin1Char('_'));
}
