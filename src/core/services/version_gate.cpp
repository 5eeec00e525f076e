/*
 * Compares the running version with the minimum and then the latest one, writing one console line
 * for each path. Because minimum is tested first, a version below both is Blocked rather than
 * offered an update.
 */
#include "version_gate.h"

#include "utils/diagnostics.h"
#include "utils/version_utils.h"

VersionVerdict judgeVersion(const QString& current, const QString& latest, const QString& minimum) {
    using namespace Diagnostics;
    write(QStringLiteral("[Version Check] Current: ") + yellow + current + reset +
          QStringLiteral(", Latest: ") + green + latest + reset + QStringLiteral(", Minimum Allowed: ") +
          red + minimum + reset);
    // An empty minimum skips this test, so only latest can then hold the version back.
    if (!minimum.isEmpty() && compareVersions(current, minimum) < 0) {
        write(QStringLiteral("[Version Check] Versione corrente (%1) < minima richiesta (%2): BLOCCO ACCESSO")
                  .arg(current, minimum));
        return VersionVerdict::Blocked;
    }
    // A version equal to or newer than latest falls through to UpToDate.
    if (!latest.isEmpty() && compareVersions(current, latest) < 0) {
        write(QStringLiteral(
                  "[Version Check] Versione corrente (%1) < ultima disponibile (%2): SUGGERIMENTO UPDATE")
                  .arg(current, latest));
        return VersionVerdict::UpdateAvailable;
    }
    write(QStringLiteral("[Version Check] Versione aggiornata (%1)").arg(current));
    return VersionVerdict::UpToDate;
}
