/*
 * Implements the text-style merge and font building and the shared styles. Each style is created
 * on its first call as a function-local static and handed out by reference. It also registers the
 * bundled font files.
 */
#include "app_styles.h"

#include <QDir>
#include <QFontDatabase>

// Only the set members of over replace this style's own: bodyText {14, 500, darkText} merged with
// {12, 600, unset} gives {12, 600, darkText}.
TextStyle TextStyle::merged(const TextStyle& over) const {
    TextStyle result = *this;
    if (over.size)
        result.size = over.size;
    if (over.weight)
        result.weight = over.weight;
    if (over.color)
        result.color = over.color;
    return result;
}

QFont TextStyle::font() const {
    QFont font(AppStyles::fontFamily);
    // Unset members fall back to 14 pixels and weight 400, and a fractional size such as 13.5 is
    // rounded to 14.
    font.setPixelSize(qRound(size.value_or(14.0)));
    font.setWeight(static_cast<QFont::Weight>(weight.value_or(400)));
    return font;
}

const TextStyle& AppStyles::h1() {
    static const TextStyle style{24, 500, AppColors::navy};
    return style;
}

const TextStyle& AppStyles::h2() {
    static const TextStyle style{18, 500, AppColors::navy};
    return style;
}

const TextStyle& AppStyles::h3() {
    static const TextStyle style{16, 500, AppColors::darkText};
    return style;
}

const TextStyle& AppStyles::bodyText() {
    static const TextStyle style{14, 500, AppColors::darkText};
    return style;
}

const TextStyle& AppStyles::caption() {
    static const TextStyle style{12, 400, AppColors::lightText};
    return style;
}

const TextStyle& AppStyles::buttonTextStyle() {
    static const TextStyle style{18, 300, std::nullopt};
    return style;
}

const BorderStyle& AppStyles::inputBorder() {
    static const BorderStyle border{AppColors::navy, 1.5, inputBorderRadius()};
    return border;
}

const BorderStyle& AppStyles::dropdownBoxDecoration() {
    static const BorderStyle border{AppColors::navy, 1.5, inputBorderRadius()};
    return border;
}

bool AppStyles::loadFonts() {
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    // A file that fails to register is skipped; the result only checks that the family is known
    // afterwards.
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    return QFontDatabase::families().contains(fontFamily);
}
