#pragma once

// OpenSSL, which Qt's network layer and libcurl both use, set up so that the
// process's exit runs no global clean-up. Threads that used it (the covers'
// thread, the transfer pool) end their thread-local clean-up after Qt's wait()
// has returned, so an exit-time OPENSSL_cleanup could free the same state a
// second time. The memory is the process's anyway.
namespace TlsLibrary {

// Idempotent; also done before main() wherever this file is linked.
void initialise();

} // namespace TlsLibrary
