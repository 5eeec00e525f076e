#pragma once

#include "pdf_fixture_render.h"

namespace PdfFixture {

// Pixels of `actual` whose channels fall outside the range that the 3 x 3
// neighbourhood of the same pixel of `expected` spans; -1 when sizes differ.
// Tolerates a renderer anti-aliasing an edge differently (a quarter-turned
// render does), and nothing else: any shift or scale of the content breaks it.
qint64 pixelsOutsideNeighbourhood(const Raster& actual, const Raster& expected);

} // namespace PdfFixture
