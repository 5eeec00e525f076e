#pragma once

#include <QString>

#include <optional>

// The viewer's zoom steps and page number field, without widgets.
namespace ViewerNavigation {

inline constexpr double minZoom = 0.5;
inline constexpr double maxZoom = 3.0;
inline constexpr double zoomStep = 0.25;

// One step in (+1) or out (-1), kept within minZoom..maxZoom.
double stepZoom(double zoomLevel, int direction);
// "100%": the level times 100, rounded to the nearest integer.
QString zoomPercentText(double zoomLevel);

// The page typed into the page field, when it is a decimal integer from 1 to
// `totalPages`; none otherwise.
std::optional<int> parsePageInput(const QString& text, int totalPages);

} // namespace ViewerNavigation
