#include "network_access.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace NetworkAccess {
namespace {

QPointer<QNetworkAccessManager> instance;

} // namespace

QNetworkAccessManager* manager() {
    if (!instance)
        instance = new QNetworkAccessManager(QCoreApplication::instance());
    return instance;
}

} // namespace NetworkAccess
