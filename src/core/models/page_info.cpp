/*
 * Converts PDF point sizes to inches at 72 points per inch; a 612 by 792 page gives 8.5 by 11.
 */
#include "page_info.h"

namespace {
constexpr double pointsPerInch = 72.0;
}

PageInfo PageInfo::fromPoints(double widthPoints, double heightPoints) {
    return PageInfo{widthPoints / pointsPerInch, heightPoints / pointsPerInch};
}
