#pragma once

#include "tavrel_velquist.h"

#include <QStringList>

#include <memory>

namespace TestSupport {

// The real root view, shown offscreen, with the given route on top.
std::unique_ptr<TavrelVelquist> showRootAt(const QString& route);

// The routes on the stack, bottom first.
QStringList routesOf(const Navigator* navigator);

} // namespace TestSupport
