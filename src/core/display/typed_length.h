#pragma once

#include <QString>

#include <optional>

// A length the user typed (a table rectangle, a ruler): the application's
// number reading, with a decimal comma taken as a point ("60,5" cm) since no
// length here needs a thousands mark. Nothing unless it is a finite number.
std::optional<double> typedLength(QString text);
