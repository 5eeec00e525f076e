#pragma once

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QStackedWidget>

#include <functional>
#include <optional>

using RouteArguments = QMap<QString, QString>;
using ScreenFactory = std::function<QWidget*(const RouteArguments&)>;

// The stack of screens. A route name builds its screen anew each time; every
// screen is shown over the application background. A screen that leaves the
// stack (replaced, popped, or all removed) leaves at once: the dialogs it opened
// (AppDialog) close with it and it no longer finds this navigator. Every move
// to another screen dismisses the message bar of the screen left.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    void setRoutes(QHash<QString, ScreenFactory> routes) { m_routes = std::move(routes); }
    bool hasRoute(const QString& route) const { return m_routes.contains(route); }

    // Each returns false (and writes a console line) for a route without a handler.
    bool pushNamed(const QString& route, const RouteArguments& arguments = {});
    bool pushReplacementNamed(const QString& route, const RouteArguments& arguments = {});
    bool pushNamedAndRemoveAll(const QString& route, const RouteArguments& arguments = {});

    // Screens that are not reached by name (the print screens).
    void push(QWidget* screen, const QString& route = {});
    void pop();
    bool canPop() const { return count() > 1; }

    // The screen on top and the one below it; null when there is none.
    QWidget* currentScreen() const;
    QString currentRoute() const;
    int depth() const { return count(); }
    QWidget* screenAt(int index) const;

    // The navigator that holds a widget, or null.
    static Navigator* of(QWidget* context);

    // The locale of the screen on top, or nothing when the stack is empty.
    std::optional<QLocale> currentLocale() const;
    // Removes every screen and shows the route's screen alone.
    void replaceAllWith(const QString& route);

Q_SIGNALS:
    void screenChanged(QWidget* screen);

private:
    QWidget* build(const QString& route, const RouteArguments& arguments);
    void removeScreenAt(int index);
    void focusCurrentScreen();

    QHash<QString, ScreenFactory> m_routes;
};
