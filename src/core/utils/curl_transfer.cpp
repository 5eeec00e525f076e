#include "curl_transfer.h"

#include "utils/tls_library.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>

#include <openssl/crypto.h>

#include <atomic>

namespace CurlTransfer {
namespace {

// Downloads run side by side with a sign-in and the service requests; none of
// them may wait for another.
constexpr int maximumTransfers = 8;

std::atomic<bool> stopping{false};

// The certificates trusted beyond the system's (TAVREL_CA_CERTIFICATES), as
// Qt's requests trust them: those of the default configuration (Qt loads the
// system's own on demand, so the list holds only the added ones). Built once,
// on the first transfer, after the start-up configuration is in place.
QByteArray extraCertificatesPem() {
    QByteArray pem;
    for (const QSslCertificate& certificate : QSslConfiguration::defaultConfiguration().caCertificates())
        pem += certificate.toPem();
    return pem;
}

const QByteArray& extraCertificates() {
    static const QByteArray pem = extraCertificatesPem();
    return pem;
}

} // namespace

QThreadPool* threads() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        TlsLibrary::initialise();
        curl_global_init(CURL_GLOBAL_DEFAULT); // once: later calls only count
        (void)extraCertificates();
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(maximumTransfers);
        stopping = false;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool,
                         [] { stopping = true; });
    }
    return pool;
}

bool quitting() {
    return stopping.load();
}

void configure(CURL* easy, const QByteArray& url, const char* protocols, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's store through libcurl's CA folder, which OpenSSL reads
    // certificate by certificate as a chain needs them; the bundle file holds
    // the same certificates and would be parsed whole on every transfer.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    const QByteArray& extra = extraCertificates();
    if (!extra.isEmpty()) {
        // The cached text lives as long as the process: libcurl need not copy it.
        curl_blob blob{const_cast<char*>(extra.constData()), static_cast<size_t>(extra.size()),
                       CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
}

void releaseThreadState() {
    OPENSSL_thread_stop();
}

} // namespace CurlTransfer
