#include "screen_harness.h"

#include <QTest>

namespace TestSupport {

std::unique_ptr<TavrelVelquist> showRootAt(const QString& route) {
    auto root = std::make_unique<TavrelVelquist>();
    root->resize(1280, 800);
    root->show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(root.get());
    root->navigator()->pushNamed(route);
    return root;
}

QStringList routesOf(const Navigator* navigator) {
    QStringList routes;
    for (int i = 0; i < navigator->depth(); ++i)
        routes << navigator->widget(i)->property("tavrelRoute").toString();
    return routes;
}

} // namespace TestSupport
