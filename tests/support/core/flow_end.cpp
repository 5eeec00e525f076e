/*
 * Waits for background work to end. waitForPool and waitForNetwork poll with QTest::qWaitFor,
 * which processes events meanwhile, then flush posted events. HeldPool fills a pool with blocking
 * tasks until it is released.
 */
#include "flow_end.h"

#include "services/api_service.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThreadPool>

namespace TestSupport {

namespace {

// Delivers the events posted so far, deferred deletions included.
void deliverPosted() {
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are only delivered when asked for by type, so objects passed to
    // deleteLater are really gone afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool waitForPool(QThreadPool* pool, std::chrono::milliseconds timeout) {
    const bool idle =
        QTest::qWaitFor([pool] { return pool->activeThreadCount() == 0; }, static_cast<int>(timeout.count()));
    deliverPosted();
    return idle;
}

bool waitForNetwork(std::chrono::milliseconds timeout) {
    QNetworkAccessManager* network = ApiService::network();
    const auto pending = [network] {
        return network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly).size();
    };
    const bool idle = QTest::qWaitFor([&] { return pending() == 0; }, static_cast<int>(timeout.count()));
    deliverPosted();
    return idle;
}

HeldPool::HeldPool(QThreadPool* pool, std::chrono::milliseconds timeout) : m_count(pool->maxThreadCount()) {
    for (int i = 0; i < m_count; ++i)
        pool->start([this] {
            m_started.release();
            m_release.acquire();
        });
    // m_held is false when fewer than m_count tasks started in time.
    m_held = m_started.tryAcquire(m_count, static_cast<int>(timeout.count()));
}

HeldPool::~HeldPool() {
    release();
}

void HeldPool::release() {
    // Zeroing m_count makes later calls, including the destructor's, release nothing.
    m_release.release(m_count);
    m_count = 0;
}

} // namespace TestSupport
