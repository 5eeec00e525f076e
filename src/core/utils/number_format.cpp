/*
 * Writes a double in its shortest round-trip form with std::to_chars, so the text never follows
 * the user's locale.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>

QString formatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Infinities and NaN keep their text without the suffix.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}
