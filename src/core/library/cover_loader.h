#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

// Fetches cover images through the application's one network manager and its
// disk cache. A cover the shop sent with freshness or validator headers
// (Cache-Control, Expires, ETag, Last-Modified) is revalidated by Qt's cache
// logic with a conditional request once stale, so a changed cover comes back;
// one sent without any of them is taken from the disk as it is, with no
// request at all. A few requests run at a time; the rest wait in order.
class CoverLoader : public QObject {
    Q_OBJECT
public:
    // Larger covers are refused (the broken-image cover shows).
    static constexpr qint64 maxCoverBytes = 10 * 1024 * 1024;
    static constexpr int maxRunning = 6;

    static CoverLoader* instance();

    // The address when only http and https are fetched and it has a host, else nothing.
    static std::optional<QUrl> fetchableAddress(const QString& address);

    // The bytes of the cover, or nothing when it cannot be had. `done` runs on
    // this thread, and only while `context` lives.
    using Done = std::function<void(std::optional<QByteArray> bytes)>;
    void fetch(const QUrl& url, QObject* context, Done done);

    // Requests started or waiting.
    int pending() const { return int(m_waiting.size()) + m_running; }

private:
    struct Job {
        QUrl url;
        QPointer<QObject> context;
        Done done;
    };
    explicit CoverLoader(QObject* parent) : QObject(parent) {}
    void startNext();
    void start(Job job);

    std::deque<Job> m_waiting;
    int m_running = 0;
};
