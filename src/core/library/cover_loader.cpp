#include "cover_loader.h"

#include "services/network_access.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// True when the stored answer says how long it stays fresh or how to check it.
bool carriesFreshness(const QNetworkCacheMetaData& metaData) {
    for (const auto& [name, value] : metaData.rawHeaders()) {
        const QByteArray lower = name.toLower();
        if (lower == "cache-control" || lower == "expires" || lower == "etag" || lower == "last-modified")
            return true;
    }
    return false;
}

// True when the stored answer says itself how long it stays fresh.
bool carriesLifetime(const QNetworkCacheMetaData& metaData) {
    bool lifetime = false;
    for (const auto& [name, value] : metaData.rawHeaders()) {
        const QByteArray lower = name.toLower();
        if (lower == "expires")
            lifetime = true;
        if (lower == "cache-control") {
            const QByteArray directives = value.toLower();
            if (directives.contains("no-cache"))
                return false;
            if (directives.contains("max-age"))
                lifetime = true;
        }
    }
    return lifetime;
}

} // namespace

CoverLoader* CoverLoader::instance() {
    static QPointer<CoverLoader> loader;
    if (!loader)
        loader = new CoverLoader(QCoreApplication::instance());
    return loader;
}

std::optional<QUrl> CoverLoader::fetchableAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

void CoverLoader::fetch(const QUrl& url, QObject* context, Done done) {
    m_waiting.push_back({url, context, std::move(done)});
    startNext();
}

void CoverLoader::startNext() {
    while (m_running < maxRunning && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!job.context)
            continue; // its tile is gone: nothing to ask
        start(std::move(job));
    }
}

void CoverLoader::start(Job job) {
    ++m_running;
    QNetworkRequest request(job.url);
    request.setTransferTimeout(30000);
    QNetworkCacheMetaData stored = NetworkAccess::cache()->metaData(job.url);
    const bool plain = stored.isValid() && !carriesFreshness(stored);
    // A validator without a lifetime of its own: checked at every load (Qt
    // would otherwise guess a lifetime from Last-Modified and skip the check).
    if (stored.isValid() && !plain && !carriesLifetime(stored)) {
        stored.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-1));
        // Registered first: the cache rewrites the entry only for a kept address.
        NetworkAccess::keepInCache(job.url);
        NetworkAccess::cache()->updateMetaData(stored);
        NetworkAccess::stopKeeping(job.url);
    }
    if (plain) {
        // Without any freshness header a stored cover is used as it is, read
        // from the disk here (Qt's own cache-only load leaks its buffer in 6.4).
        // Delivered on a later turn of the loop, a few at a time like requests.
        std::optional<QByteArray> bytes;
        if (const std::unique_ptr<QIODevice> data{NetworkAccess::cache()->data(job.url)};
            data && data->size() <= maxCoverBytes)
            bytes = data->readAll();
        QMetaObject::invokeMethod(
            this,
            [this, job = std::move(job), bytes = std::move(bytes)]() mutable {
                --m_running;
                if (job.context)
                    job.done(std::move(bytes));
                startNext();
            },
            Qt::QueuedConnection);
        return;
    }
    // With one, Qt decides between the stored copy and a conditional request.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    NetworkAccess::keepInCache(job.url);
    QNetworkReply* reply = NetworkAccess::manager()->get(request);
    // A cover past the limit is dropped as soon as its size shows.
    const auto tooLarge = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() && length.toLongLong() > maxCoverBytes;
    };
    auto refused = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge, refused] {
        if (tooLarge()) {
            *refused = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, refused](qint64 received, qint64) {
        if (received > maxCoverBytes && !*refused) {
            *refused = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, refused, job = std::move(job)] {
        reply->deleteLater();
        NetworkAccess::stopKeeping(job.url);
        --m_running;
        std::optional<QByteArray> bytes;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A stored answer read back reports the status it was stored with.
        if (!*refused && reply->error() == QNetworkReply::NoError && status == 200) {
            QByteArray body = reply->readAll();
            if (body.size() <= maxCoverBytes)
                bytes = std::move(body);
        }
        if (job.context)
            job.done(std::move(bytes));
        startNext();
    });
}
