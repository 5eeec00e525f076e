/*
 * Replaces the "/documentList" route of the root view's navigator with a factory for a
 * PlaceholderPage titled "Your documents", keeping every other route of TavrelVelquist::routes().
 */
#include "list_stand_in.h"

#include "placeholder_page.h"

namespace TestSupport {

void standInForDocumentList(TavrelVelquist& root) {
    QHash<QString, ScreenFactory> routes = TavrelVelquist::routes();
    routes.insert(QStringLiteral("/documentList"), [](const RouteArguments& arguments) {
        return new PlaceholderPage(QStringLiteral("Your documents"), arguments);
    });
    root.navigator()->setRoutes(routes);
}

} // namespace TestSupport
