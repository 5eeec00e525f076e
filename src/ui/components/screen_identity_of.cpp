/*
 * Builds a ScreenIdentity from a QScreen, or an empty one for a null screen.
 */
#include "screen_identity_of.h"

#include <QScreen>

ScreenIdentity screenIdentityOf(const QScreen* screen) {
    if (!screen)
        return {};
    // Logical size times the device pixel ratio gives device pixels; for example, 1440×900 at 2.0
    // gives 2880×1800.
    return {screen->name(), screen->manufacturer(), screen->model(), screen->serialNumber(),
            (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize()};
}
