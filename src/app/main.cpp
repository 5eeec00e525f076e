/*
 * Sets up identity, assets, service configuration and theme, then builds the root view, hands it
 * to the window service, installs the print hooks and enters Qt's event loop.
 */
#include "components/app_theme.h"
#include "navigation/window_service.h"
#include "print_hooks.h"
#include "services/service_config.h"
#include "tavrel_velquist.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    try {
        ServiceConfig::applyAtStartUp();
    } catch (const ServiceConfig::ConfigError& error) {
        Diagnostics::write(error.message());
        // A bad configuration ends the program with status 2 before any window is built.
        return 2;
    }
    AppTheme::apply(app);

    TavrelVelquist root;
    WindowService::instance().initialize(&root);
    installPrintHooks();
    root.start();
    return app.exec();
}
