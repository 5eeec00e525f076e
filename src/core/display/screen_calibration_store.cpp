/*
 * Keeps each screen's checked calibration as two text numbers in its own settings group. The group
 * is named by the store's group and the screen's key. load() reads both numbers back through
 * ScreenCalibration::checked(), save() writes only checked calibrations, and remove() drops the
 * screen's group.
 */
#include "screen_calibration_store.h"

#include "services/settings_store.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

namespace ScreenCalibrationStore {
namespace {

QString groupFor(const ScreenIdentity& screen) {
    return QLatin1String(settingsGroup) + QLatin1Char('/') + screen.settingsKey();
}

QString keyIn(const QString& group, const char* name) {
    return group + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

std::optional<ScreenCalibration> load(const ScreenIdentity& screen) {
    const QString group = groupFor(screen);
    // Only the pixels-per-inch key decides whether an entry exists. With it present, a missing or
    // unreadable ratio counts as damaged, not absent.
    if (!SettingsStore::contains(keyIn(group, "pixels_per_inch")))
        return std::nullopt;
    const std::optional<double> pixelsPerInch = SettingsStore::number(keyIn(group, "pixels_per_inch"));
    const std::optional<double> ratio = SettingsStore::number(keyIn(group, "device_pixel_ratio"));
    std::optional<ScreenCalibration> calibration;
    if (pixelsPerInch && ratio)
        calibration = ScreenCalibration::checked(*pixelsPerInch, *ratio);
    // The key was found, so only a damaged entry is logged here; a screen that was never checked
    // returns earlier without a message.
    if (!calibration)
        Diagnostics::write(QStringLiteral("The stored size of screen ") + screen.name +
                           QStringLiteral(" is damaged; it shows at its reported size."));
    return calibration;
}

void save(const ScreenIdentity& screen, const ScreenCalibration& calibration) {
    if (!calibration.isChecked())
        return;
    const QString group = groupFor(screen);
    // Numbers as text in the C locale's form, whatever the user's locale; one write for both.
    SettingsStore::update(
        {{keyIn(group, "pixels_per_inch"), formatNumber(calibration.logicalPixelsPerInch())},
         {keyIn(group, "device_pixel_ratio"), formatNumber(calibration.devicePixelRatio())}});
}

void remove(const ScreenIdentity& screen) {
    SettingsStore::remove(groupFor(screen));
}

} // namespace ScreenCalibrationStore
