/*
 * Defines the navigation handle, null until the application installs one.
 */
#include "navigation_key.h"

NavigationKey* rootNavigationKey = nullptr;
