#pragma once

#include <QByteArray>

namespace PdfFixture {

// Drives every PDF engine operation that takes outside input over `bytes`:
// opening, page count, page sizes, outline, one-page copy, crop in both
// orientations, placing on paper and the selected-pages document. Failures
// must arrive as PdfError; anything else (a crash, a sanitizer report, another
// exception) is a fault. Shared by the fuzz target and the regression test.
// Returns how many operations failed with a PdfError.
int exercisePdfEngine(const QByteArray& bytes);

} // namespace PdfFixture
