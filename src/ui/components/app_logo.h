#pragma once

#include <QPixmap>

// The shop's logo as the screens show it: drawn from the 2x picture so that it
// stays crisp on high-density screens. The picture is decoded and scaled once
// per size and kept in QPixmapCache, so a screen opened again (or a second
// screen showing the same size) pays neither.
namespace AppLogo {

// The logo scaled to `logicalHeight` (device-independent pixels).
QPixmap ofHeight(int logicalHeight);

// The logo fitted inside `logicalBox`, keeping its proportions.
QPixmap fittedIn(const QSize& logicalBox);

// Decodes the picture ahead of the first screen that shows it (at start-up).
void preload();

} // namespace AppLogo
