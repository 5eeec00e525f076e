#pragma once

#include <QString>

// Numbers in console lines and wire texts: the shortest form that reads back as
// the same double, with ".0" on whole numbers (612 -> "612.0", 595.44 -> "595.44").
// Never depends on the user's locale.
QString formatNumber(double value);
