#include "screen_identity.h"

namespace {

// Letters and digits stay; everything else becomes "%XXXX" of its UTF-16 unit.
QString escaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'.' || c == u' ')
            out += c;
        else
            out += QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString ScreenIdentity::settingsKey() const {
    return escaped(name) + u'_' + escaped(manufacturer) + u'_' + escaped(model) + u'_' +
           escaped(serialNumber) + u'_' + QString::number(pixelSize.width()) + u'x' +
           QString::number(pixelSize.height());
}
