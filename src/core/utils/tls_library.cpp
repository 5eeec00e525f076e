#include "tls_library.h"

#include <openssl/crypto.h>

namespace TlsLibrary {

void initialise() {
    // Only the first initialisation in the process decides whether the
    // clean-up is registered, hence also the static call below.
    static const bool done = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)done;
}

namespace {
[[maybe_unused]] const bool beforeMain = (initialise(), true);
} // namespace

} // namespace TlsLibrary
