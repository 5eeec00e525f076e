#pragma once

#include "sandbox_client.h"

namespace TestSupport {

// Signs the sample account in as the application does (the tokens land in the
// keychain); throws when the shop refuses.
void signInSample(const char* email = SandboxClient::sampleEmail,
                  const char* password = SandboxClient::samplePassword);

} // namespace TestSupport
