/*
 * Zoom stepping, zoom percentage text and page-field parsing, all without widgets.
 */
#include "viewer_navigation.h"

#include <algorithm>
#include <cmath>

namespace ViewerNavigation {

double stepZoom(double zoomLevel, int direction) {
    // The result is clamped after the step: from 2.9 a step in gives 3.15, kept at 3.0.
    return std::clamp(zoomLevel + direction * zoomStep, minZoom, maxZoom);
}

QString zoomPercentText(double zoomLevel) {
    return QString::number(std::lround(zoomLevel * 100)) + QLatin1Char('%');
}

std::optional<int> parsePageInput(const QString& text, int totalPages) {
    bool ok = false;
    // Base 10, so "010" reads as 10; empty text, non-digits or overflow leave ok false.
    const int page = text.toInt(&ok, 10);
    if (!ok || page < 1 || page > totalPages)
        return std::nullopt;
    return page;
}

} // namespace ViewerNavigation
