#pragma once

#include "pdf/scale_correction.h"

#include <QString>

#include <optional>

// From the two ruler lengths the user measured on a printed calibration sheet
// to the correction that makes the printer print true size.
namespace CalibrationMeasurement {

enum class Unit { Millimetres, Inches };

// A factor further than this from 1 is no paper-feed error: scaling is still on somewhere.
inline constexpr double suspiciousDeviation = 0.03;
inline constexpr const char* suspiciousText = "scaling is probably still on in the printer's own settings";

// A measured length in millimetres, to the nearest 0.1 mm (a ruler is read to 0.5 mm).
double toMillimetres(double value, Unit unit);

// The correction for rulers of `nominal` millimetres that measured `measured`
// millimetres: nominal / measured on each axis. Nothing unless every length
// is above zero and the result is a valid correction.
std::optional<ScaleCorrection> correctionFor(double nominalAcrossMm, double nominalAlongMm,
                                             double measuredAcrossMm, double measuredAlongMm);

// True when either factor is off by more than 3 %.
bool isSuspicious(const ScaleCorrection& correction);

} // namespace CalibrationMeasurement
