#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

class QThread;
class CoverFetcher;

// Fetches cover images through a network manager and disk cache of their own,
// which live on one thread of the loader's: Qt's cache interface is
// synchronous and its manager reads, rewrites and writes cache files on the
// thread it belongs to, so with covers on the window's thread a disk under
// load held the window for hundreds of milliseconds. Only covers go through
// this cache; the service's answers never reach the disk.
//
// A cover the shop sent with freshness or validator headers (Cache-Control,
// Expires, ETag, Last-Modified) is revalidated by Qt's cache logic with a
// conditional request once stale, so a changed cover comes back; one sent
// without any of them is taken from the disk as it is, with no request at
// all. A few requests run at a time; the rest wait in order.
class CoverLoader : public QObject {
    Q_OBJECT
public:
    // Larger covers are refused (the broken-image cover shows).
    static constexpr qint64 maxCoverBytes = 10 * 1024 * 1024;
    static constexpr int maxRunning = 6;

    // Made on first use, a child of the application object; its cache folder
    // is fixed then.
    static CoverLoader* instance();
    ~CoverLoader() override;

    // The address when only http and https are fetched and it has a host, else nothing.
    static std::optional<QUrl> fetchableAddress(const QString& address);

    // The bytes of the cover, or nothing when it cannot be had. `done` runs on
    // this thread, and only while `context` lives.
    using Done = std::function<void(std::optional<QByteArray> bytes)>;
    void fetch(const QUrl& url, QObject* context, Done done);

    // Requests started or waiting.
    int pending() const { return int(m_waiting.size()) + int(m_started.size()); }

    // The folder of the covers' disk cache.
    QString cacheDirectory() const { return m_cacheDirectory; }
    // Empties the disk cache; returns once it is empty.
    void clearCache();

private:
    struct Job {
        QUrl url;
        QPointer<QObject> context;
        Done done;
    };
    explicit CoverLoader(QObject* parent);
    void startNext();
    void finish(quint64 ticket, std::optional<QByteArray> bytes);

    QString m_cacheDirectory;
    std::deque<Job> m_waiting;
    QHash<quint64, Job> m_started; // by ticket, until the answer is back
    quint64 m_nextTicket = 0;
    QThread* m_thread;
    CoverFetcher* m_fetcher; // lives on m_thread
};
