#pragma once

#include <QLocale>

#include <optional>

// What code without a screen of its own may ask of the application's
// navigation. The application implements it and installs it as rootNavigationKey;
// core names no screen and no route.
class NavigationKey {
public:
    virtual ~NavigationKey() = default;
    // The locale of the screen shown now, or nothing when no screen is up.
    virtual std::optional<QLocale> currentLocale() const = 0;
    // Removes every screen and shows sign-in alone (the session has ended).
    virtual void showSignIn() = 0;
};

// The handle of the root navigation stack; null until the root view is built.
// Replaced whenever the root view is built again: always read it afresh.
extern NavigationKey* rootNavigationKey;
