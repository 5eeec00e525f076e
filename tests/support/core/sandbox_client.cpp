/*
 * Talks to the sandbox shop's control interface. Every operation goes through call, which sends
 * JSON with the control key, waits in a local event loop and throws on a non-2xx status.
 * fromEnvironment reads the origin, key and CA from the environment and, in chunked mode, starts a
 * separate instance. The remaining methods each map onto one control endpoint.
 */
#include "sandbox_client.h"

#include "services/service_config.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <stdexcept>

SandboxClient SandboxClient::fromEnvironment() {
    const QString origin = qEnvironmentVariable("TAVREL_SANDBOX_ORIGIN");
    const QByteArray key = qgetenv("TAVREL_SANDBOX_CONTROL_KEY");
    const QString ca = qEnvironmentVariable("TAVREL_SANDBOX_CA");
    // All three variables are required; without any one of them no sandbox can be reached.
    if (origin.isEmpty() || key.isEmpty() || ca.isEmpty())
        throw std::runtime_error("no sandbox shop: run the tests through tests/services/with-services");
    // The CA is added once per process, however many clients are created.
    static bool trusted = false;
    if (!trusted) {
        ServiceConfig::trustExtraCertificates(ca);
        trusted = true;
    }
    const SandboxClient shared(origin, key);
    // In chunked mode the shared shop stays untouched and each caller gets an instance of its own.
    if (chunkedByEnvironment())
        return shared.startInstance();
    return shared;
}

SandboxClient SandboxClient::startInstance(bool trusted) const {
    const nlohmann::json answer =
        call("POST", QStringLiteral("/__control/instances"), {{"trusted", trusted}});
    // The new instance keeps the same control key; only its origin comes from the answer.
    const SandboxClient instance(QString::fromStdString(answer.at("origin").get<std::string>()), m_key);
    // An untrusted shop never gets past the handshake, so there is nothing to
    // chunk, and its control interface cannot be reached with verification on.
    if (trusted && chunkedByEnvironment())
        instance.setChunked(true);
    return instance;
}

bool SandboxClient::chunkedByEnvironment() {
    return qEnvironmentVariable("TAVREL_SANDBOX_CHUNKED") == QLatin1String("1");
}

void SandboxClient::setChunked(bool chunked) const {
    call("PUT", QStringLiteral("/__control/chunked"), {{"enabled", chunked}});
}

void SandboxClient::publishNewVersion(const QString& documentId, const QString& updatedAt) const {
    call("POST", QStringLiteral("/__control/publish"),
         {{"document_id", documentId.toStdString()}, {"updated_at", updatedAt.toStdString()}});
}

void SandboxClient::changeGeneratedCovers() const {
    call("POST", QStringLiteral("/__control/generated-covers"));
}

// For example, number 7 with query "bytes=100" gives ORIGIN/covers/generated/7.png?bytes=100; an
// empty query adds no question mark.
QString SandboxClient::generatedCover(int number, const QString& query) const {
    return QStringLiteral("%1/covers/generated/%2.png%3")
        .arg(m_origin)
        .arg(number)
        .arg(query.isEmpty() ? QString() : QStringLiteral("?") + query);
}

nlohmann::json SandboxClient::call(const QByteArray& method, const QString& path,
                                   const nlohmann::json& body) const {
    // Dies with the application object, before OpenSSL's own clean-up.
    static QPointer<QNetworkAccessManager> manager;
    // Created again if its parent, the application object, has already destroyed it.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(QUrl(m_origin + path));
    request.setRawHeader("X-Sandbox-Control-Key", m_key);
    request.setRawHeader("Content-Type", "application/json");
    // A null JSON body sends an empty request body rather than the text "null".
    const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply* reply = manager->sendCustomRequest(request, method, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Waits here while other events keep running; finished fires on success and on error alike.
    loop.exec();
    // deleteLater postpones deletion, so the reply can still be read below.
    reply->deleteLater();
    // A failed connection carries no HTTP status, reads as 0 and therefore throws.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status < 200 || status > 299)
        throw std::runtime_error(
            QStringLiteral("sandbox control %1 %2 failed: %3 %4")
                .arg(QString::fromLatin1(method), path, QString::number(status), reply->errorString())
                .toStdString());
    // Every successful answer is parsed as JSON, even for callers that ignore it; parse throws on
    // malformed text.
    return nlohmann::json::parse(answer.constData(), answer.constData() + answer.size());
}

QByteArray SandboxClient::JournalEntry::header(const QByteArray& name) const {
    // The first header with a matching name wins; any later duplicates are ignored.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QList<SandboxClient::JournalEntry> SandboxClient::journal() const {
    QList<JournalEntry> entries;
    const nlohmann::json answer = call("GET", QStringLiteral("/__control/journal"));
    // at throws when a field is missing, so a malformed journal fails instead of yielding partial
    // entries.
    for (const auto& item : answer.at("entries")) {
        JournalEntry entry;
        entry.sequence = item.at("sequence").get<qint64>();
        entry.method = QByteArray::fromStdString(item.at("method").get<std::string>());
        entry.target = QByteArray::fromStdString(item.at("target").get<std::string>());
        // Each header is a two-element array of name and value, kept in the order it was received.
        for (const auto& header : item.at("headers"))
            entry.headers.append({QByteArray::fromStdString(header.at(0).get<std::string>()),
                                  QByteArray::fromStdString(header.at(1).get<std::string>())});
        // The body travels base64-encoded so that arbitrary bytes survive the JSON.
        entry.body =
            QByteArray::fromBase64(QByteArray::fromStdString(item.at("body_base64").get<std::string>()));
        entries.append(entry);
    }
    return entries;
}

QList<SandboxClient::JournalEntry> SandboxClient::journalFor(const QByteArray& path) const {
    QList<JournalEntry> matching;
    for (const JournalEntry& entry : journal())
        if (entry.target.startsWith(path))
            matching.append(entry);
    return matching;
}

void SandboxClient::clearJournal() const {
    call("DELETE", QStringLiteral("/__control/journal"));
}

void SandboxClient::setFault(const QString& endpoint, const Fault& fault) const {
    // Every field is sent, defaults included, so an untouched field reaches the server as its
    // default, such as times -1.
    nlohmann::json body = {{"status", fault.status},
                           {"delay_ms", fault.delayMs},
                           {"drop", fault.drop},
                           {"times", fault.times},
                           {"truncate_after_bytes", fault.truncateAfterBytes},
                           {"absurd_chunk", fault.absurdChunk}};
    // The body is sent only when set; otherwise the server uses its standard body.
    if (fault.body)
        body["body"] = fault.body->toStdString();
    // The endpoint name becomes the last path segment: "login" goes to /__control/faults/login.
    call("PUT", QStringLiteral("/__control/faults/") + endpoint, body);
}

void SandboxClient::clearFaults() const {
    call("DELETE", QStringLiteral("/__control/faults"));
}

void SandboxClient::setVersions(const nlohmann::json& latest, const nlohmann::json& minimum) const {
    call("PUT", QStringLiteral("/__control/versions"), {{"latest", latest}, {"minimum", minimum}});
}

void SandboxClient::setAccessTokenLifetime(int seconds) const {
    call("PUT", QStringLiteral("/__control/access-token-lifetime"), {{"seconds", seconds}});
}

void SandboxClient::expireAccessTokens() const {
    call("POST", QStringLiteral("/__control/expire-access-tokens"));
}

nlohmann::json SandboxClient::actionLogs() const {
    // Returns only the entries array; at throws if the answer lacks it.
    return call("GET", QStringLiteral("/__control/action-logs")).at("entries");
}

void SandboxClient::reset() const {
    call("POST", QStringLiteral("/__control/reset"));
}
