#pragma once

#include "pdf/scale_correction.h"
#include "printer.h"

#include <QString>

#include <optional>

// The printers' measured scale corrections, kept in the per-user settings
// (never in a document, never as a job option): one per device and paper size.
// A device is known by its queue's device URI and make and model, so that a
// queue renamed or recreated for the same device finds its correction again;
// a queue for which the server gives no device URI is known by its name.
namespace CalibrationStore {

// The settings group every correction lives under.
inline constexpr const char* settingsGroup = "printer_calibration";

std::optional<ScaleCorrection> load(const PrinterIdentity& printer, const QString& paperSize);
// Throws AppError for an invalid correction.
void save(const PrinterIdentity& printer, const QString& paperSize, const ScaleCorrection& correction);
// "Reset calibration": the printer prints that paper uncorrected again.
void reset(const PrinterIdentity& printer, const QString& paperSize);

// "99.2 %": a factor as a percentage with one decimal.
QString percentText(double factor);
// "Across 99.2 %, along 100.4 %".
QString factorsText(const ScaleCorrection& correction);
// "Calibrated: across 99.2 %, along 100.4 %", or an empty text without a correction.
QString labelText(const std::optional<ScaleCorrection>& correction);

} // namespace CalibrationStore
