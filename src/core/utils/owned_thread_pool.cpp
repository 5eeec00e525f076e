#include "owned_thread_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

OwnedThreadPool::OwnedThreadPool(int maxThreads) : m_maxThreads(maxThreads) {}

QThreadPool* OwnedThreadPool::get() {
    // A later application object (tests make one after another) gets a new pool.
    if (!m_pool) {
        m_pool = new QThreadPool(QCoreApplication::instance());
        if (m_maxThreads > 0)
            m_pool->setMaxThreadCount(m_maxThreads);
    }
    return m_pool;
}
