#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// One HTTP/1.1 request over TLS on a connection of its own, with the request
// target sent exactly as given. Qt's HTTP layer normalises a path before
// sending it (it turns "//wp-json/..." into "/wp-json/..."); the shop's sign-in
// path needs its two slashes. TLS is verified like every other request (the
// default configuration with its extra CAs; errors are never ignored).
namespace HttpsExchange {

struct Answer {
    int statusCode = 0;
    QByteArray body;
};

// origin gives host and port; target is the raw request target ("//a/b").
// Throws NetworkFailure when no complete answer arrives (refused, TLS,
// dropped, no data for the timeout).
QCoro::Task<Answer> send(QUrl origin, QByteArray method, QByteArray target,
                         QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                         std::chrono::milliseconds inactivityTimeout);

// Splits a complete HTTP/1.1 answer (status line, headers, body with
// Content-Length, chunked or up to the end). Nothing while it is incomplete;
// atEnd says that no more bytes will come.
std::optional<Answer> parseAnswer(const QByteArray& bytes, bool atEnd);

} // namespace HttpsExchange
