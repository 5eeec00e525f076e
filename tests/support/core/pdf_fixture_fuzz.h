#pragma once

#include <QByteArray>

namespace PdfFixture {

// Drives every PDF engine operation that takes outside input over `bytes`:
// opening, page count, page sizes, outline, one-page copy, crop in both
// orientations, placing on paper, the selected-pages document, reading and
// applying layers, and the first page on sheets with empty ones left out. Failures
// must arrive as PdfError; anything else (a crash, a sanitizer report, another
// exception) is a fault. Shared by the fuzz target and the regression test.
// Returns how many operations failed with a PdfError.
int exercisePdfEngine(const QByteArray& bytes);

// Only the layers and the sheets of the above (what the layer fuzz target drives).
int exerciseLayersAndTiles(const QByteArray& bytes);

} // namespace PdfFixture
