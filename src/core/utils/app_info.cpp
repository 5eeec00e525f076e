/*
 * Reads the build's version from BuildSettings and registers the application's identity and its
 * compiled-in resources with Qt.
 */
#include "app_info.h"

#include "build_settings.h"

#include <QCoreApplication>

// Q_INIT_RESOURCE may not be used inside a namespace, so this file-scope wrapper is what
// initAssets calls.
static void initAssetResources() {
    Q_INIT_RESOURCE(tavrel_assets);
}

namespace AppInfo {

QString version() {
    return QString::fromLatin1(BuildSettings::appVersion);
}

void setUpApplicationIdentity() {
    QCoreApplication::setOrganizationName(organizationName);
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setApplicationVersion(version());
}

void initAssets() {
    initAssetResources();
}

} // namespace AppInfo
