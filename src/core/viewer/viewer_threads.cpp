/*
 * Lazily built worker pools for the viewer, plus a per-thread priority drop that only acts on
 * Linux.
 */
#include "viewer_threads.h"

#include "utils/owned_thread_pool.h"

#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ViewerThreads {

QThreadPool* pool() {
    // Made on the first call and kept until the program exits.
    static OwnedThreadPool threads(2);
    return threads.get();
}

QThreadPool* renderPool() {
    // A single thread, so pages are drawn one after another.
    static OwnedThreadPool threads(1);
    return threads.get();
}

void yieldToUiThread() {
#ifdef Q_OS_LINUX
    // Per thread: each worker lowers itself once, and a failed setpriority is tried again on its
    // next call.
    thread_local bool lowered = false;
    if (!lowered) {
        // On Linux a thread id names just that thread.
        lowered = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10) == 0;
    }
#endif
}

} // namespace ViewerThreads
