/*
 * Creates the shared network access manager on first use, after initialising the TLS library.
 */
#include "network_access.h"

#include "utils/tls_library.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace NetworkAccess {
namespace {

QPointer<QNetworkAccessManager> instance;

} // namespace

QNetworkAccessManager* manager() {
    // QPointer becomes null if the manager is destroyed, so the next call creates another.
    if (!instance) {
        TlsLibrary::initialise();
        instance = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return instance;
}

} // namespace NetworkAccess
