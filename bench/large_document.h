#pragma once

#include <QString>

// The benchmarks' large document: 1,000 letter pages of more than 100 MB in
// all, each with its own incompressible noise image and some vector lines.
namespace LargeDocument {

inline constexpr int pageCount = 1000;
inline constexpr int imageBytesPerPage = 106 * 1024; // incompressible: 1,000 pages make > 100 MB

// Writes it to `path` (the same bytes on every call).
void write(const QString& path);

} // namespace LargeDocument
