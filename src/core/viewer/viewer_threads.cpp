#include "viewer_threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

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

} // namespace ViewerThreads
