#pragma once

#include <QString>

// Sixteen pages of a real document, each scaled into a quarter-by-quarter
// cell of one A0 page: a plan as pattern shops sell them for projectors.
namespace A0Plan {

// Writes the plan of `source`'s pages to `path`; throws std::runtime_error
// for a source without pages (QPDF's own exceptions for an unreadable one).
void write(const QString& source, const QString& path);

} // namespace A0Plan
