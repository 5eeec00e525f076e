/*
 * Returns a locale's language code from QLocale, with "en" for the C locale, any language or an
 * empty code.
 */
#include "locale_utils.h"

QString canonicalLanguageCode(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    const QString code = QLocale::languageToCode(locale.language());
    return code.isEmpty() ? QStringLiteral("en") : code;
}
