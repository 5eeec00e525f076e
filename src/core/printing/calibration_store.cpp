/*
 * Keeps one correction per printer and paper in the per-user settings, under a group named by a
 * hash of the printer key and the paper size. save writes the two factors plus the readable
 * printer key and paper, load reads the factors back, and reset removes the whole group. All three
 * derive the group through groupFor, so they find the same entry only while the printer key and
 * paper name stay the same. The text helpers format factors as one-decimal percentages.
 */
#include "calibration_store.h"

#include "services/settings_store.h"
#include "utils/app_error.h"

#include <QCryptographicHash>

namespace CalibrationStore {
namespace {

// One key per device and paper; the texts themselves are kept beside the
// factors for whoever reads the settings file.
QString groupFor(const PrinterIdentity& printer, const QString& paperSize) {
    // The newline between key and paper keeps two different pairs from joining into the same text,
    // as long as neither contains a newline.
    const QByteArray id = (printer.key() + QLatin1Char('\n') + paperSize).toUtf8();
    // Only the first 32 hex digits of the SHA-256 are kept, giving a fixed-length key name
    // whatever characters the printer key or paper contain.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
    return QLatin1String(settingsGroup) + QLatin1Char('/') + hash;
}

QString keyIn(const QString& group, const char* name) {
    return group + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

std::optional<ScaleCorrection> load(const PrinterIdentity& printer, const QString& paperSize) {
    const QString group = groupFor(printer, paperSize);
    const std::optional<double> across = SettingsStore::number(keyIn(group, "across"));
    const std::optional<double> along = SettingsStore::number(keyIn(group, "along"));
    // A missing or non-numeric factor means no correction, so a half-written group counts as none.
    if (!across || !along)
        return std::nullopt;
    const ScaleCorrection correction{*across, *along};
    // An identity correction is reported as none, so callers send the document itself rather than
    // an unchanged copy.
    if (!correction.isValid() || correction.isIdentity())
        return std::nullopt;
    return correction;
}

void save(const PrinterIdentity& printer, const QString& paperSize, const ScaleCorrection& correction) {
    // Validation comes before any key is written, so a rejected correction leaves the stored one
    // intact.
    if (!correction.isValid())
        throw AppError(QStringLiteral("A scale correction must lie between 50 % and 200 %."));
    const QString group = groupFor(printer, paperSize);
    SettingsStore::setValue(keyIn(group, "printer"), printer.key());
    SettingsStore::setValue(keyIn(group, "paper"), paperSize);
    SettingsStore::setValue(keyIn(group, "across"), correction.across);
    SettingsStore::setValue(keyIn(group, "along"), correction.along);
}

void reset(const PrinterIdentity& printer, const QString& paperSize) {
    // Removing the group drops all four keys at once, so load finds nothing afterwards.
    SettingsStore::remove(groupFor(printer, paperSize));
}

QString percentText(double factor) {
    // Example: 1.004 gives "100.4 %".
    return QString::number(factor * 100.0, 'f', 1) + QStringLiteral(" %");
}

QString factorsText(const ScaleCorrection& correction) {
    return QStringLiteral("Across ") + percentText(correction.across) + QStringLiteral(", along ") +
           percentText(correction.along);
}

QString labelText(const std::optional<ScaleCorrection>& correction) {
    if (!correction)
        return QString();
    return QStringLiteral("Calibrated: across ") + percentText(correction->across) +
           QStringLiteral(", along ") + percentText(correction->along);
}

} // namespace CalibrationStore
