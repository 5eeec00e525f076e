#pragma once

#include "navigation/navigator.h"
#include "services/navigation_key.h"

#include <QWidget>

// The root view and main window: the title, the navigation stack with the
// start screen and the named routes. While it lives it is rootNavigationKey.
class TavrelVelquist : public QWidget, public NavigationKey {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Tavrel Velquist");

    explicit TavrelVelquist(QWidget* parent = nullptr);
    ~TavrelVelquist() override;

    // The routes reached by name; "/" is the start screen.
    static QHash<QString, ScreenFactory> routes();

    // Shows the start screen.
    void start();

    Navigator* navigator() const { return m_navigator; }

    std::optional<QLocale> currentLocale() const override;
    void showSignIn() override;

private:
    Navigator* m_navigator;
};
