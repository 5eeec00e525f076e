#pragma once

#include "screen_calibration.h"
#include "screen_identity.h"

#include <optional>

// The screens' checked sizes, kept in the per-user settings, one per screen
// (its name, maker, model, serial number and resolution).
namespace ScreenCalibrationStore {

// The settings group every screen's entry lives under.
inline constexpr const char* settingsGroup = "screen_calibration";

// The checked calibration of `screen`; none when it was never checked or its
// entry is damaged.
std::optional<ScreenCalibration> load(const ScreenIdentity& screen);
// Keeps a checked calibration; a reported one is not kept (it is the screen's word anyway).
void save(const ScreenIdentity& screen, const ScreenCalibration& calibration);
void remove(const ScreenIdentity& screen);

} // namespace ScreenCalibrationStore
