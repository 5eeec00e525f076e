/*
 * Reads a typed length, taking commas as decimal points when the text has no point. It gives
 * nothing for unreadable or non-finite values.
 */
#include "typed_length.h"

#include "printing/print_area.h"

#include <cmath>

std::optional<double> typedLength(QString text) {
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = PrintArea::parseNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}
