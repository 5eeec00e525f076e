/*
 * Converts ruler readings to millimetres, turns nominal and measured lengths into a per-axis scale
 * correction, and flags factors too far from 1.
 */
#include "calibration_measurement.h"

#include <cmath>

namespace CalibrationMeasurement {

double toMillimetres(double value, Unit unit) {
    // Example: 3.94 in gives 100.076 mm, rounded to 100.1.
    const double mm = unit == Unit::Inches ? value * 25.4 : value;
    return std::round(mm * 10.0) / 10.0;
}

std::optional<ScaleCorrection> correctionFor(double nominalAcrossMm, double nominalAlongMm,
                                             double measuredAcrossMm, double measuredAlongMm) {
    // NaN, infinite, zero or negative lengths give no correction, which also keeps the division
    // below off zero.
    for (double length : {nominalAcrossMm, nominalAlongMm, measuredAcrossMm, measuredAlongMm})
        if (!std::isfinite(length) || length <= 0)
            return std::nullopt;
    // Example: a 100 mm ruler measured as 98.5 mm gives 100 / 98.5 ≈ 1.0152 across.
    const ScaleCorrection correction{nominalAcrossMm / measuredAcrossMm, nominalAlongMm / measuredAlongMm};
    if (!correction.isValid())
        return std::nullopt;
    return correction;
}

bool isSuspicious(const ScaleCorrection& correction) {
    // A hair of slack so that exactly 3 % (e.g. 97.0 %) is not flagged by rounding.
    const double limit = suspiciousDeviation + 1e-9;
    return std::abs(correction.across - 1.0) > limit || std::abs(correction.along - 1.0) > limit;
}

} // namespace CalibrationMeasurement
