#include "viewer_threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ViewerThreads {

QThreadPool* pool() {
    // Made on first use and gone with the application, which waits for its work.
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(2);
    }
    return threads;
}

QThreadPool* renderPool() {
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(1);
    }
    return threads;
}

void yieldToUiThread() {
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered) {
        // On Linux a thread id names just that thread.
        lowered = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10) == 0;
    }
#endif
}

} // namespace ViewerThreads
