#pragma once

#include "sandbox_client.h"
#include "tavrel_velquist.h"

#include <memory>

class DocumentListPage;

namespace TestSupport {

// Signs the sample account in (the tokens land in the keychain); throws when
// the shop refuses.
void signInSample(const char* email = SandboxClient::sampleEmail,
                  const char* password = SandboxClient::samplePassword);

// The list screen on top of the root view, or null.
DocumentListPage* listPage(const TavrelVelquist& root);

// Shows the root view at "/documentList" and waits until its first load has
// ended and the list it remembers for offline use is written.
std::unique_ptr<TavrelVelquist> showLoadedList();

} // namespace TestSupport
