#pragma once

#include <QColor>
#include <QFont>

#include <optional>

// A text style: what the shared styles set; unset members fall back to the
// surrounding text (merge lets the given style's set members win).
struct TextStyle {
    std::optional<qreal> size;
    std::optional<int> weight; // CSS weight, 100..900
    std::optional<QColor> color;

    TextStyle merged(const TextStyle& over) const;
    // Montserrat at this size and weight (pixel size, as logical units).
    QFont font() const;
    QColor colorOr(const QColor& fallback) const { return color.value_or(fallback); }
};

// A line around a box: text fields and drop-down lists.
struct BorderStyle {
    QColor color;
    qreal width;
    qreal radius;
};

namespace AppColors {
inline const QColor navy = QColor::fromRgba(0xFF1D2A61);
inline const QColor green = QColor::fromRgba(0xFF4F9651);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor darkText = QColor::fromRgba(0xDD000000);
inline const QColor lightText = QColor::fromRgba(0x8A000000);
inline const QColor orange = QColor::fromRgba(0xFFFF9800);
// The colour scheme's seed (Material green).
inline const QColor seed = QColor::fromRgba(0xFF4CAF50);
} // namespace AppColors

// The shared look: text styles and borders, made once on first use.
class AppStyles {
public:
    static inline const QString fontFamily = QStringLiteral("Montserrat");

    static const TextStyle& h1();
    static const TextStyle& h2();
    static const TextStyle& h3();
    static const TextStyle& bodyText();
    static const TextStyle& caption();
    static const TextStyle& buttonTextStyle();

    static qreal inputBorderRadius() { return 4.0; }
    static const BorderStyle& inputBorder();
    static const BorderStyle& dropdownBoxDecoration();

    // Registers the bundled Montserrat files with the font database; true when
    // the family is usable afterwards.
    static bool loadFonts();
};
