/*
 * Builds plain-text labels whose font and text colour come from a TextStyle, which is kept so that
 * style() returns it. The factories start from bodyText, h3 or caption.
 */
#include "app_text.h"

AppText::AppText(const QString& text, const TextStyle& style, QWidget* parent) : QLabel(parent) {
    // Shop titles and descriptions reach these labels: never read them as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setStyle(style);
}

void AppText::setStyle(const TextStyle& style) {
    m_style = style;
    setFont(style.font());
    // The colour goes into WindowText of the palette copy, and is darkText when the style leaves
    // it unset.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, style.colorOr(AppColors::darkText));
    setPalette(palette);
}

AppText* AppText::body(const QString& text, const TextStyle& style, QWidget* parent) {
    return new AppText(text, AppStyles::bodyText().merged(style), parent);
}

AppText* AppText::h3(const QString& text, QWidget* parent) {
    return new AppText(text, AppStyles::h3(), parent);
}

AppText* AppText::caption(const QString& text, QWidget* parent) {
    // Only the weight and colour are overridden, so the caption keeps its 12-pixel size.
    return new AppText(text, AppStyles::caption().merged({std::nullopt, 600, AppColors::orange}), parent);
}
