/*
 * Accepts only strictly parsed http or https addresses that have a host, and opens them with the
 * system's default handler. A rejected address, or an open that fails, becomes an AppError.
 */
#include "url_launcher.h"

#include "utils/app_error.h"

#include <QDesktopServices>
#include <QUrl>

namespace UrlLauncher {

bool canLaunch(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

void launch(const QString& address) {
    // Checked again here, so launch() never passes on an address that canLaunch() rejects; a false
    // result from openUrl also throws.
    if (!canLaunch(address) || !QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        throw AppError(QStringLiteral("Could not launch ") + address);
}

} // namespace UrlLauncher
