#include "https_exchange.h"

#include "network_failure.h"

#include <QSslSocket>
#include <QTimer>

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace HttpsExchange {
namespace {

// Decodes a chunked body; nothing while incomplete.
std::optional<QByteArray> dechunk(const QByteArray& data) {
    QByteArray body;
    qsizetype position = 0;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", position);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(position, lineEnd - position);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            throw NetworkFailure(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunked answer"));
        position = lineEnd + 2;
        if (size == 0)
            return body; // trailers are not needed
        if (data.size() < position + size + 2)
            return std::nullopt;
        body += data.mid(position, size);
        position += size + 2;
    }
}

QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

std::optional<Answer> parseAnswer(const QByteArray& bytes, bool atEnd) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    const QList<QByteArray> statusParts = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusParts.value(1).toInt(&ok);
    if (!statusParts.value(0).startsWith("HTTP/1.") || !ok)
        throw NetworkFailure(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid HTTP answer"));
    std::optional<qsizetype> contentLength;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            contentLength = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
    }
    const QByteArray rest = bytes.mid(headerEnd + 4);
    if (status == 204 || status == 304 || (status >= 100 && status < 200))
        return Answer{status, {}};
    if (chunked) {
        if (auto body = dechunk(rest))
            return Answer{status, *body};
        return std::nullopt;
    }
    if (contentLength) {
        if (rest.size() < *contentLength)
            return std::nullopt;
        return Answer{status, rest.left(*contentLength)};
    }
    if (!atEnd)
        return std::nullopt;
    return Answer{status, rest};
}

QCoro::Task<Answer> send(QUrl origin, QByteArray method, QByteArray target,
                         QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                         std::chrono::milliseconds inactivityTimeout) {
    auto socket = std::make_unique<QSslSocket>();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(inactivityTimeout);

    QByteArray received;
    std::optional<Answer> answer;
    std::optional<NetworkFailure> failure;
    bool done = false;
    QObject finisher;     // context of every connection below
    QPromise<void> ended; // finished once, when the exchange is over
    ended.start();
    QSslSocket* s = socket.get();

    const auto finish = [&] {
        if (done)
            return;
        done = true;
        timer.stop();
        ended.finish();
    };
    const int port = origin.port(443);
    QByteArray host = origin.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (port != 443)
        host += ':' + QByteArray::number(port);

    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    QObject::connect(s, &QSslSocket::encrypted, &finisher, [&] {
        timer.start();
        s->write(request);
    });
    QObject::connect(s, &QSslSocket::readyRead, &finisher, [&] {
        timer.start();
        received += s->readAll();
        try {
            answer = parseAnswer(received, false);
        } catch (const NetworkFailure& error) {
            failure = error;
        }
        if (answer || failure)
            finish();
    });
    QObject::connect(s, &QSslSocket::disconnected, &finisher, [&] {
        received += s->readAll();
        if (!answer && !failure) {
            try {
                answer = parseAnswer(received, true);
            } catch (const NetworkFailure& error) {
                failure = error;
            }
        }
        if (!answer && !failure)
            failure = NetworkFailure(QNetworkReply::RemoteHostClosedError,
                                     QStringLiteral("Connection closed before a full answer arrived"));
        finish();
    });
    QObject::connect(s, &QSslSocket::errorOccurred, &finisher, [&](QAbstractSocket::SocketError error) {
        if (answer || done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected() decides whether the answer is complete
        failure = NetworkFailure(networkErrorOf(error), s->errorString());
        finish();
    });
    QObject::connect(&timer, &QTimer::timeout, &finisher, [&] {
        failure = NetworkFailure(QNetworkReply::TimeoutError,
                                 QStringLiteral("TimeoutException: no answer from %1 within %2 seconds")
                                     .arg(origin.host())
                                     .arg(inactivityTimeout.count() / 1000.0));
        finish();
    });

    QFuture<void> over = ended.future();
    timer.start();
    s->connectToHostEncrypted(origin.host(), static_cast<quint16>(port));
    co_await over;
    QObject::disconnect(s, nullptr, &finisher, nullptr);
    s->abort();
    if (failure)
        throw *failure;
    co_return *answer;
}

} // namespace HttpsExchange
