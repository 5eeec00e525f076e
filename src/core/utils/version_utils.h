#pragma once

#include <QString>

// Compares dotted version numbers by their first three parts, as numbers:
// -1 when first is older, 1 when newer, 0 when equal or either is empty.
// A part that is not a whole number counts as 0.
int compareVersions(const QString& first, const QString& second);
