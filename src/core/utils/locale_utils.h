#pragma once

#include <QLocale>
#include <QString>

// The language code of a locale in its canonical form ("he", never "iw");
// "en" for the C locale.
QString canonicalLanguageCode(const QLocale& locale);
