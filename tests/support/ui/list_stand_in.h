#pragma once

#include "tavrel_velquist.h"

namespace TestSupport {

// Puts a stand-in screen in place of the library screen of this root view.
// For tests of the screens that lead to the list: the real list loads the
// documents at once, and its requests (and a sign-in redirect on a refused
// token) would mix with what those tests observe.
void standInForDocumentList(TavrelVelquist& root);

} // namespace TestSupport
