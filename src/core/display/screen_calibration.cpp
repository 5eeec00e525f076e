/*
 * Builds screen calibrations and converts them between ratios. reported() trusts Qt's physical
 * DPI, then its logical DPI, then 96, and the result is always unchecked. fromCheck() and
 * checked() accept only a density within the class's bounds and give a checked result. The density
 * is kept per logical pixel at the ratio it was found at and rescaled through device pixels.
 */
#include "screen_calibration.h"

#include <cmath>

namespace {

// Both ends are inclusive, so exactly 12 or exactly 1000 pixels per inch passes.
bool withinBounds(double pixelsPerInch) {
    return std::isfinite(pixelsPerInch) && pixelsPerInch >= ScreenCalibration::minPixelsPerInch &&
           pixelsPerInch <= ScreenCalibration::maxPixelsPerInch;
}

// Qt's ratios run from 1 up to a few; a screen claiming more is a damaged value.
bool soundRatio(double ratio) {
    return std::isfinite(ratio) && ratio > 0 && ratio <= 16;
}

// An unsound ratio counts as 1, so later divisions by the ratio never meet zero, a negative number
// or NaN.
double ratioOrOne(double ratio) {
    return soundRatio(ratio) ? ratio : 1.0;
}

} // namespace

// A physical DPI of 0, which a virtual screen reports, falls through to the logical 96. If both
// values are out of bounds, the result is 96 at the sound ratio.
ScreenCalibration ScreenCalibration::reported(const ScreenMetrics& metrics) {
    const double ratio = ratioOrOne(metrics.devicePixelRatio);
    if (withinBounds(metrics.physicalDotsPerInch))
        return {metrics.physicalDotsPerInch, ratio, false};
    if (withinBounds(metrics.logicalDotsPerInch))
        return {metrics.logicalDotsPerInch, ratio, false};
    return {96, ratio, false};
}

ScreenCalibration::CheckOutcome ScreenCalibration::fromCheck(double spanLogicalPixels, double lengthInches,
                                                             double devicePixelRatio) {
    if (!std::isfinite(lengthInches) || lengthInches <= 0)
        return {std::nullopt, QStringLiteral("Enter a length greater than 0.")};
    if (!std::isfinite(spanLogicalPixels) || spanLogicalPixels <= 0)
        return {std::nullopt, QStringLiteral("Drag the edge until the outline matches.")};
    // The card is 85.60 / 25.4 = 3.370 in wide, so a 323.5 px outline gives 96.0 px/in.
    const double pixelsPerInch = spanLogicalPixels / lengthInches;
    if (pixelsPerInch < minPixelsPerInch)
        return {std::nullopt, QStringLiteral("The outline is too short for any screen: drag its edge out "
                                             "until it matches.")};
    if (pixelsPerInch > maxPixelsPerInch)
        return {std::nullopt, QStringLiteral("The outline is too long for any screen: drag its edge in "
                                             "until it matches.")};
    return {ScreenCalibration(pixelsPerInch, ratioOrOne(devicePixelRatio), true), QString()};
}

// Unlike fromCheck(), an unsound ratio here refuses the whole value instead of counting as 1.
std::optional<ScreenCalibration> ScreenCalibration::checked(double logicalPixelsPerInch,
                                                            double devicePixelRatio) {
    if (!withinBounds(logicalPixelsPerInch) || !soundRatio(devicePixelRatio))
        return std::nullopt;
    return ScreenCalibration(logicalPixelsPerInch, devicePixelRatio, true);
}

// Found at 96 px/in at ratio 1, the density is 96 device px/in; at ratio 2 that is 48 logical
// px/in.
double ScreenCalibration::logicalPixelsPerInchAt(double devicePixelRatio) const {
    return devicePixelsPerInch() / ratioOrOne(devicePixelRatio);
}

// A layout DPI that is not positive and finite counts as 96. For example, 144 logical px/in
// against 96 gives a zoom of 1.5.
double actualSizeZoom(const ScreenCalibration& calibration, double devicePixelRatio,
                      double layoutDotsPerInch) {
    if (!std::isfinite(layoutDotsPerInch) || layoutDotsPerInch <= 0)
        layoutDotsPerInch = 96;
    return calibration.logicalPixelsPerInchAt(devicePixelRatio) / layoutDotsPerInch;
}
