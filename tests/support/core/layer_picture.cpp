/*
 * Samples the pixel at the region's centre, scaled from points to `dpi`, and accepts it when every
 * channel lies within 39 of the region's colour.
 */
#include "layer_picture.h"

namespace LayerFixture {

bool shows(const QImage& image, const Region& region, int dpi) {
    const QRgb pixel =
        image.pixel(qRound(region.centre.x() * dpi / 72.0), qRound(region.centre.y() * dpi / 72.0));
    return qAbs(qRed(pixel) - region.red) < 40 && qAbs(qGreen(pixel) - region.green) < 40 &&
           qAbs(qBlue(pixel) - region.blue) < 40;
}

} // namespace LayerFixture
