#include "navigator.h"

#include "components/app_background.h"
#include "components/app_dialog.h"
#include "components/message_bar.h"
#include "utils/diagnostics.h"

namespace {
const char* const routeProperty = "tavrelRoute";
}

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    connect(this, &QStackedWidget::currentChanged, this, [this] { Q_EMIT screenChanged(currentScreen()); });
}

QWidget* Navigator::build(const QString& route, const RouteArguments& arguments) {
    const auto factory = m_routes.constFind(route);
    if (factory == m_routes.constEnd()) {
        Diagnostics::write(QStringLiteral("No screen for the route %1").arg(route));
        return nullptr;
    }
    QWidget* screen = (*factory)(arguments);
    // A route that yields nothing still shows its background.
    return screen ? screen : new QWidget;
}

void Navigator::push(QWidget* screen, const QString& route) {
    // A message belongs to the screen that showed it: it must not stay over
    // the controls of the next one.
    MessageBar::dismiss(this);
    auto* page = new AppBackground(screen);
    page->setProperty(routeProperty, route);
    addWidget(page);
    setCurrentWidget(page);
    screen->setFocus();
}

bool Navigator::pushNamed(const QString& route, const RouteArguments& arguments) {
    QWidget* screen = build(route, arguments);
    if (!screen)
        return false;
    push(screen, route);
    return true;
}

bool Navigator::pushReplacementNamed(const QString& route, const RouteArguments& arguments) {
    QWidget* screen = build(route, arguments);
    if (!screen)
        return false;
    const int replaced = count() - 1;
    push(screen, route);
    if (replaced >= 0)
        removeScreenAt(replaced);
    focusCurrentScreen();
    return true;
}

bool Navigator::pushNamedAndRemoveAll(const QString& route, const RouteArguments& arguments) {
    QWidget* screen = build(route, arguments);
    if (!screen)
        return false;
    const int old = count();
    push(screen, route);
    for (int i = old - 1; i >= 0; --i)
        removeScreenAt(i);
    focusCurrentScreen();
    return true;
}

void Navigator::pop() {
    if (!canPop())
        return;
    MessageBar::dismiss(this);
    removeScreenAt(count() - 1);
    focusCurrentScreen();
}

void Navigator::removeScreenAt(int index) {
    QWidget* page = widget(index);
    removeWidget(page);
    page->hide();
    // Out of the navigation at once: a step of the removed screen that is
    // still running finds no navigator to move, and the dialogs it opened
    // close with it.
    page->setParent(nullptr);
    AppDialog::closeDialogsOpenedWithin(page);
    // Later: a screen may be the sender of the signal that led here.
    page->deleteLater();
}

void Navigator::focusCurrentScreen() {
    if (QWidget* screen = currentScreen())
        screen->setFocus(Qt::OtherFocusReason);
}

QWidget* Navigator::screenAt(int index) const {
    auto* page = qobject_cast<AppBackground*>(widget(index));
    return page ? page->child() : nullptr;
}

QWidget* Navigator::currentScreen() const {
    return screenAt(currentIndex());
}

QString Navigator::currentRoute() const {
    const QWidget* page = currentWidget();
    return page ? page->property(routeProperty).toString() : QString();
}

Navigator* Navigator::of(QWidget* context) {
    for (QWidget* widget = context; widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(widget))
            return navigator;
    return nullptr;
}

std::optional<QLocale> Navigator::currentLocale() const {
    const QWidget* screen = currentScreen();
    if (!screen)
        return std::nullopt;
    return screen->locale();
}

void Navigator::replaceAllWith(const QString& route) {
    pushNamedAndRemoveAll(route);
}
