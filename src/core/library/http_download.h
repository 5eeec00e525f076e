#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

// One GET whose body goes straight into an open file as it arrives, with
// libcurl on a worker thread: large documents come in at the speed of the
// connection and never sit in memory. TLS is verified against the same
// certificates as every other request of the application.
namespace HttpDownload {

struct Progress {
    std::atomic<qint64> received{0};
    std::atomic<qint64> total{-1}; // -1 until a length is announced
    std::atomic<bool> cancelled{false};
};

struct Result {
    long status = 0;       // 0 when no answer arrived
    qint64 written = 0;    // body bytes written to the file (only for status 200)
    bool complete = false; // the transfer ended normally
    bool timedOut = false;
    bool writeFailed = false;
    bool tooLarge = false; // the body went past the limit and the transfer was stopped
    QString error;         // the transport's or the file system's text when not complete
};

// Fetches `address` (http or https) into the file descriptor, writing the body
// only when the status is 200. No header is added; redirects are followed, from
// an https address only to https ones (the signed address and the document
// never go out in clear); the transfer fails after `inactivitySeconds` without
// a byte, and stops once the body passes `maxBodyBytes`.
QCoro::Task<Result> fetch(QByteArray address, int fileDescriptor, std::shared_ptr<Progress> progress,
                          int inactivitySeconds, qint64 maxBodyBytes);

} // namespace HttpDownload
