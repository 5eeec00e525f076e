#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <memory>
#include <utility>

class QThreadPool;

// What every libcurl transfer of the application shares: curl's global state,
// the threads transfers run on, the certificates they trust and the stop at
// quit. Each transfer owns its easy handle; nothing else is shared between
// threads.
namespace CurlTransfer {

// Threads of their own (created on first use, with curl's global state): a
// transfer waits on the network for up to its time-out and must neither queue
// behind PDF work in the global pool nor make a sign-in wait behind downloads.
QThreadPool* threads();

// True once the application has begun to quit: running transfers stop at
// once, so that the pool can be joined.
bool quitting();

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// What every transfer sets alike: the address, the schemes it may use
// ("https", "http,https"), no signals (worker threads), the buffer for
// libcurl's error text (CURL_ERROR_SIZE bytes, alive for the transfer) and
// verified TLS, peer and host, against the system's CA folder and the extra
// certificates of the default configuration.
void configure(CURL* easy, const QByteArray& url, const char* protocols, char* errorText);

// Frees the calling thread's OpenSSL state.
void releaseThreadState();

// Runs `job` on the transfer threads. OpenSSL would free a thread's state when
// the thread ends, which can overlap its own clean-up at process exit (a
// double free): it is freed as soon as the job returns, while nothing else runs
// on that thread. The job never throws.
template <typename Job> auto run(Job job) {
    QThreadPool* pool = threads();
    return QtConcurrent::run(pool, [job = std::move(job)]() mutable {
        struct Release {
            ~Release() { releaseThreadState(); }
        } release;
        return job();
    });
}

} // namespace CurlTransfer
