/*
 * Counts the pixels of one raster that no 3 x 3 neighbourhood of the other explains. Each channel
 * is checked separately, and the pixel counts once if any channel falls outside.
 */
#include "raster_compare.h"

#include <algorithm>

namespace PdfFixture {

qint64 pixelsOutsideNeighbourhood(const Raster& actual, const Raster& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return -1;
    qint64 count = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uchar* a = actual.at(x, y);
            bool inside = true;
            for (int c = 0; c < 3 && inside; ++c) {
                // The bounds start inverted, so the first neighbour sets both of them.
                int lo = 255, hi = 0;
                // The neighbourhood is clipped at the borders: a corner pixel spans 4 pixels and
                // an edge pixel 6. If the expected neighbours hold 0 and 255, an actual value of
                // 128 passes.
                for (int ny = std::max(0, y - 1); ny <= std::min(actual.height - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(actual.width - 1, x + 1); ++nx) {
                        lo = std::min<int>(lo, expected.at(nx, ny)[c]);
                        hi = std::max<int>(hi, expected.at(nx, ny)[c]);
                    }
                inside = a[c] >= lo && a[c] <= hi;
            }
            count += inside ? 0 : 1;
        }
    }
    return count;
}

} // namespace PdfFixture
