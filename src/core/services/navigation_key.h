#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// What code without a screen of its own may do with the application's
// navigation: the widget layer implements it and installs it as rootNavigationKey.
class NavigationKey {
public:
    virtual ~NavigationKey() = default;
    // The locale of the screen shown now, or nothing when no screen is up.
    virtual std::optional<QLocale> currentLocale() const = 0;
    // Removes every screen and shows the screen of the route alone.
    virtual void replaceAllWith(const QString& route) = 0;
};

// The handle of the root navigation stack; null until the root view is built.
// Replaced whenever the root view is built again: always read it afresh.
extern NavigationKey* rootNavigationKey;
