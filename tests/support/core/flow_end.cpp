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

} // namespace TestSupport
