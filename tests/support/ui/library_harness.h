#pragma once

#include "sample_sign_in.h"
#include "sandbox_client.h"
#include "tavrel_velquist.h"

#include <memory>

class DocumentListPage;

namespace TestSupport {

// The list screen on top of the root view, or null.
DocumentListPage* listPage(const TavrelVelquist& root);

// Shows the root view at "/documentList" and waits until its first load has
// ended and the list it remembers for offline use is written.
std::unique_ptr<TavrelVelquist> showLoadedList();

} // namespace TestSupport
