#pragma once

#include "app_styles.h"

#include <QLabel>

// A label that shows its text, always as plain text, in one of the shared styles.
class AppText : public QLabel {
    Q_OBJECT
public:
    AppText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    // bodyText, with the given style's set members winning.
    static AppText* body(const QString& text, const TextStyle& style = {}, QWidget* parent = nullptr);
    static AppText* h3(const QString& text, QWidget* parent = nullptr);
    // Caption labels stand out: orange and semi-bold.
    static AppText* caption(const QString& text, QWidget* parent = nullptr);

    const TextStyle& style() const { return m_style; }
    void setStyle(const TextStyle& style);

private:
    TextStyle m_style;
};
