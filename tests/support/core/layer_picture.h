#pragma once

#include "layer_fixture.h"

#include <QImage>

// Apart from the fixture itself, which the fuzz seeds build without Qt Gui.
namespace LayerFixture {

// Whether a picture of the page at `dpi` shows the region's colour at its centre.
bool shows(const QImage& image, const Region& region, int dpi);

} // namespace LayerFixture
