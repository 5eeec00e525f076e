#pragma once

#include "display/screen_identity.h"

class QScreen;

// A screen as the settings know it again: its name, maker, model, serial
// number and size in device pixels; empty for no screen.
ScreenIdentity screenIdentityOf(const QScreen* screen);
