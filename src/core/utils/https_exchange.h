#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

// One HTTPS request through libcurl, with the request target sent exactly as
// given. Qt's HTTP layer normalises a path before sending it (it turns
// "//wp-json/..." into "/wp-json/..."); the shop's sign-in path needs its two
// slashes. The transfer runs on a worker thread, so the caller's thread never
// blocks. TLS is verified against the same certificates as every other request
// (the system's and the extra ones in the default configuration); errors are
// never ignored.
namespace HttpsExchange {

struct Answer {
    int statusCode = 0;
    QByteArray body;
};

// origin gives scheme, host and port; target is the raw request target
// ("//a/b"). Throws NetworkFailure when no complete answer arrives (refused,
// unknown host, TLS, dropped, malformed, nothing received for the timeout).
QCoro::Task<Answer> send(QUrl origin, QByteArray method, QByteArray target,
                         QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                         std::chrono::milliseconds inactivityTimeout);

} // namespace HttpsExchange
