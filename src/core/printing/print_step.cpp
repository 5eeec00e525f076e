#include "print_step.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace PrintStep {

QThreadPool* pool() {
    // Made on first use and gone with the application, which waits for its work.
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(2);
    }
    return threads;
}

} // namespace PrintStep
