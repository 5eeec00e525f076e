#include "cover_loader.h"

#include "library/path_utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>

#include <memory>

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

// The covers' network manager and disk cache, on the loader's thread. Both are
// made there on first use and are its children, so they go with it there.
class CoverFetcher : public QObject {
public:
    using Deliver = std::function<void(std::optional<QByteArray>)>;

    explicit CoverFetcher(QString cacheDirectory) : m_cacheDirectory(std::move(cacheDirectory)) {}

    QNetworkDiskCache* cache() {
        manager();
        return m_cache;
    }

    void fetch(const QUrl& url, const Deliver& deliver) {
        QNetworkCacheMetaData stored = cache()->metaData(url);
        const bool plain = stored.isValid() && !carriesFreshness(stored);
        // A validator without a lifetime of its own: checked at every load (Qt
        // would otherwise guess a lifetime from Last-Modified and skip the check).
        if (stored.isValid() && !plain && !carriesLifetime(stored)) {
            stored.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-1));
            m_cache->updateMetaData(stored);
        }
        if (plain) {
            // Without any freshness header a stored cover is used as it is, read
            // from the disk here (Qt's own cache-only load leaks its buffer in 6.4).
            std::optional<QByteArray> bytes;
            if (const std::unique_ptr<QIODevice> data{m_cache->data(url)}; data && data->size() <= maxBytes)
                bytes = data->readAll();
            deliver(std::move(bytes));
            return;
        }
        // With one, Qt decides between the stored copy and a conditional request.
        QNetworkRequest request(url);
        request.setTransferTimeout(30000);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        QNetworkReply* reply = manager()->get(request);
        // A cover past the limit is dropped as soon as its size shows.
        auto refused = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refused] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBytes) {
                *refused = true;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [reply, refused](qint64 received, qint64) {
            if (received > maxBytes && !*refused) {
                *refused = true;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [reply, refused, deliver] {
            reply->deleteLater();
            std::optional<QByteArray> bytes;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A stored answer read back reports the status it was stored with.
            if (!*refused && reply->error() == QNetworkReply::NoError && status == 200) {
                QByteArray body = reply->readAll();
                if (body.size() <= maxBytes)
                    bytes = std::move(body);
            }
            deliver(std::move(bytes));
        });
    }

private:
    static constexpr qint64 maxBytes = CoverLoader::maxCoverBytes;

    QNetworkAccessManager* manager() {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
            m_cache = new QNetworkDiskCache(m_manager);
            m_cache->setCacheDirectory(m_cacheDirectory);
            m_manager->setCache(m_cache);
        }
        return m_manager;
    }

    QString m_cacheDirectory;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkDiskCache* m_cache = nullptr;
};

CoverLoader* CoverLoader::instance() {
    static QPointer<CoverLoader> loader;
    if (!loader)
        loader = new CoverLoader(QCoreApplication::instance());
    return loader;
}

CoverLoader::CoverLoader(QObject* parent)
    : QObject(parent),
      // Fixed here: a test's temporary home later on does not move it.
      m_cacheDirectory(buildFilePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                     QStringLiteral("covers"))),
      m_thread(new QThread(this)), m_fetcher(new CoverFetcher(m_cacheDirectory)) {
    m_thread->setObjectName(QStringLiteral("Covers"));
    m_fetcher->moveToThread(m_thread);
    // The manager, its replies and the cache are deleted on their own thread.
    connect(m_thread, &QThread::finished, m_fetcher, &QObject::deleteLater);
    m_thread->start();
}

CoverLoader::~CoverLoader() {
    m_thread->quit();
    m_thread->wait();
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

void CoverLoader::clearCache() {
    CoverFetcher* fetcher = m_fetcher;
    QMetaObject::invokeMethod(
        m_fetcher, [fetcher] { fetcher->cache()->clear(); }, Qt::BlockingQueuedConnection);
}

void CoverLoader::startNext() {
    while (m_started.size() < maxRunning && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!job.context)
            continue; // its tile is gone: nothing to ask
        const quint64 ticket = ++m_nextTicket;
        const QUrl url = job.url;
        m_started.insert(ticket, std::move(job));
        // The answer comes back to this thread as an event: the loader outlives
        // the fetcher's thread (its destructor waits for it).
        CoverFetcher* fetcher = m_fetcher;
        QMetaObject::invokeMethod(
            m_fetcher,
            [this, fetcher, ticket, url] {
                fetcher->fetch(url, [this, ticket](std::optional<QByteArray> bytes) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, ticket, bytes = std::move(bytes)]() mutable {
                            finish(ticket, std::move(bytes));
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    }
}

void CoverLoader::finish(quint64 ticket, std::optional<QByteArray> bytes) {
    const auto found = m_started.find(ticket);
    if (found == m_started.end())
        return;
    Job job = std::move(found.value());
    m_started.erase(found);
    if (job.context)
        job.done(std::move(bytes));
    startNext();
}
