/*
 * Client for the service's HTTPS JSON API: login, token refresh, the document list and details,
 * and the action log. _send checks that the address is https, adds the bearer token, limits
 * redirects to the same origin and applies the transfer timeout. It throws NetworkFailure only
 * when no complete HTTP answer arrived; any status, including errors, is returned with its body.
 * Authenticated calls read the access token from CredentialStore. On a 401 they share one renewal
 * through _handle401, whose promise is awaited by every concurrent 401, then retry once with the
 * new token. A renewal that fails clears the stored tokens and shows the sign-in screen.
 */
#include "api_service.h"

#include "models/action_log_entry.h"
#include "services/credential_store.h"
#include "services/navigation_key.h"
#include "services/network_access.h"
#include "services/service_config.h"
#include "services/settings_store.h"
#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"
#include "utils/https_exchange.h"
#include "utils/json_text.h"
#include "utils/locale_utils.h"
#include "utils/network_failure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSysInfo>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

// The two leading slashes are part of the target as sent; login sends it outside Qt's network
// layer so that they are kept.
const QString loginPath = QStringLiteral("//wp-json/api/login");
const QString refreshPath = QStringLiteral("/wp-json/api/token/refresh");
const QString documentsPath = QStringLiteral("/wp-json/api/documents");
const QString logsPath = QStringLiteral("/wp-json/api/logs");

// Releases replies with deleteLater, so a reply is not destroyed while Qt may still be delivering
// its signals.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// dump() without an indent gives JSON with no whitespace, and ordered_json keeps the keys in
// insertion order.
QByteArray compact(const nlohmann::ordered_json& json) {
    return QByteArray::fromStdString(json.dump());
}

// Errors that mean no complete answer arrived, as opposed to an answer with an
// error status (which Qt reports as an error too).
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Qt numbers connection and proxy errors below ContentAccessDenied, and HTTP-status errors
    // from there on. A 404 therefore maps to ContentNotFoundError, is not a transport failure, and
    // reaches the caller as a status code.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

QNetworkAccessManager* ApiService::network() {
    return NetworkAccess::manager();
}

// The limit is applied to each request in _send and passed to HttpsExchange in login; a change
// affects only requests started afterwards.
std::chrono::milliseconds ApiService::transferTimeout() {
    return _transferTimeout;
}

void ApiService::setTransferTimeout(std::chrono::milliseconds timeout) {
    _transferTimeout = timeout;
}

// The origin and path are joined and parsed in strict mode, so a malformed address yields an
// invalid QUrl, which _send and login reject.
QUrl ApiService::endpoint(const QString& path) {
    return QUrl::fromEncoded((ServiceConfig::serviceOrigin() + path).toUtf8(), QUrl::StrictMode);
}

QCoro::Task<ApiResponse> ApiService::_send(QByteArray method, QUrl address, std::optional<QByteArray> body,
                                           std::optional<QString> bearerToken) {
    // The check comes before the bearer header is added, so a token is never attached to a
    // non-https address.
    if (!address.isValid() || address.scheme() != QLatin1String("https"))
        throw AppError(QStringLiteral("Invalid service address"));
    QNetworkRequest request(address);
    request.setRawHeader("Content-Type", "application/json");
    if (bearerToken)
        request.setRawHeader("Authorization", "Bearer " + bearerToken->toUtf8());
    // The token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt's transfer timeout aborts a reply that moves no data for this long and reports
    // OperationCanceledError, which is handled below.
    request.setTransferTimeout(static_cast<int>(_transferTimeout.count()));

    // Requests without a body use the overload that sends none.
    QNetworkReply* sent = body ? network()->sendCustomRequest(request, method, *body)
                               : network()->sendCustomRequest(request, method);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // A missing status attribute means no HTTP answer arrived at all; a 4xx or 5xx answer falls
    // through and is returned.
    if (!status.isValid() || isTransportFailure(error)) {
        QString text = reply->errorString();
        // The limit is shown in seconds: 2500 ms reads "within 2.5 seconds".
        if (error == QNetworkReply::OperationCanceledError)
            text = QStringLiteral("TimeoutException: no answer from %1 within %2 seconds")
                       .arg(address.host())
                       .arg(_transferTimeout.count() / 1000.0);
        throw NetworkFailure(error, text);
    }
    co_return ApiResponse{status.toInt(), reply->readAll()};
}

// The email and password are trimmed, the device id is not. No bearer token is sent.
QCoro::Task<ApiResponse> ApiService::login(QString email, QString password, QString deviceId) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["username"] = email.trimmed().toStdString();
    body["password"] = password.trimmed().toStdString();
    body["device_id"] = deviceId.toStdString();
    const QByteArray bytes = compact(body);
    // Through libcurl: Qt's network layer would merge the path's two leading slashes.
    const QUrl origin = endpoint(QString());
    // This repeats _send's check, because login does not go through _send.
    if (!origin.isValid() || origin.scheme() != QLatin1String("https"))
        throw AppError(QStringLiteral("Invalid service address"));
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    const QByteArray target = loginPath.toLatin1();
    const HttpsExchange::Answer answer =
        co_await HttpsExchange::send(origin, QByteArray("POST"), target, headers, bytes, _transferTimeout);
    co_return ApiResponse{answer.statusCode, answer.body};
}

// The diagnostic line leaves out the refresh token itself. The request carries no bearer token,
// because the refresh token travels in the body.
QCoro::Task<ApiResponse> ApiService::refreshToken(QString appVersion, QString deviceId, QString language,
                                                  QString operatingSystem, QString refreshToken) {
    Diagnostics::write(QStringLiteral("Refreshing token: os=%1, app_version=%2, language=%3, device_id=%4")
                           .arg(operatingSystem, appVersion, language, deviceId));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["refresh_token"] = refreshToken.toStdString();
    body["os"] = operatingSystem.toStdString();
    body["app_version"] = appVersion.toStdString();
    body["language"] = language.toStdString();
    body["device_id"] = deviceId.toStdString();
    const QByteArray bytes = compact(body);
    co_return co_await _send("POST", endpoint(refreshPath), bytes, std::nullopt);
}

QCoro::Task<QList<Document>> ApiService::getDocuments() {
    // A non-200 status throws with the code. A missing or null "documents" key gives an empty
    // list, and a non-list value or a non-object element throws.
    const ApiResponse response = co_await _authenticatedGet(endpoint(documentsPath));
    if (response.statusCode != 200)
        throw AppError(QStringLiteral("Error retrieving documents: %1").arg(response.statusCode));
    const nlohmann::ordered_json answer = JsonText::decodeObject(response.body);
    QList<Document> documents;
    const auto found = answer.find("documents");
    if (found == answer.end() || found->is_null())
        co_return documents;
    if (!found->is_array())
        throw AppError::fromLayer(QStringLiteral("FormatException: \"documents\" is not a list"));
    for (const auto& element : *found) {
        if (!element.is_object())
            throw AppError::fromLayer(QStringLiteral("FormatException: a document is not a JSON object"));
        documents.append(Document::fromJson(element));
    }
    co_return documents;
}

QCoro::Task<DocumentDetails> ApiService::getDocumentDetails(QString documentId) {
    // A dot segment would be resolved by the network layer and leave the
    // documents collection ("/documents/.." asks for "/wp-json/api").
    if (documentId.isEmpty() || documentId == QLatin1String(".") || documentId == QLatin1String(".."))
        throw AppError(QStringLiteral("Invalid document id"));
    // One path segment: everything a segment may not hold is percent-encoded.
    const QString path = documentsPath + QLatin1Char('/') +
                         QString::fromLatin1(QUrl::toPercentEncoding(documentId, "!$&'()*+,;=:@"));
    const ApiResponse response = co_await _authenticatedGet(endpoint(path));
    if (response.statusCode != 200)
        throw AppError(QStringLiteral("Error retrieving document: %1").arg(response.statusCode));
    co_return DocumentDetails::fromJson(JsonText::decodeObject(response.body));
}

QCoro::Task<> ApiService::logAction(QString action, QString documentId, nlohmann::ordered_json details) {
    const ActionLogEntry entry = ActionLogEntry::now(action, documentId, std::move(details));
    // Both 200 and 201 count as success; any other status throws with its code.
    const ApiResponse response = co_await _authenticatedPost(endpoint(logsPath), entry.toJson());
    if (response.statusCode != 200 && response.statusCode != 201)
        throw AppError(QStringLiteral("Error logging action: %1").arg(response.statusCode));
}

QCoro::Task<ApiResponse> ApiService::_authenticatedGet(QUrl address) {
    co_return co_await _authenticatedRequest("GET", address, std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::_authenticatedPost(QUrl address, nlohmann::ordered_json body) {
    const QByteArray bytes = compact(body);
    co_return co_await _authenticatedRequest("POST", address, bytes);
}

// A missing or empty token throws before anything is sent. Any non-401 answer is returned as it
// came. After a 401 that no renewal fixes, the original 401 is returned. After a successful
// renewal the token is read again and the request is retried exactly once, and a second 401 is
// returned to the caller.
QCoro::Task<ApiResponse> ApiService::_authenticatedRequest(QByteArray method, QUrl address,
                                                           std::optional<QByteArray> body) {
    const std::optional<QString> token = co_await CredentialStore::read(CredentialStore::tokenKey);
    if (!token || token->isEmpty())
        throw AppError(QStringLiteral("Token not found. Please login."));
    ApiResponse response = co_await _send(method, address, body, *token);
    if (response.statusCode != 401)
        co_return response;
    const bool renewed = co_await _handle401();
    if (!renewed)
        co_return response;
    const std::optional<QString> newToken = co_await CredentialStore::read(CredentialStore::tokenKey);
    const QString repeatedToken = newToken.value_or(QString());
    co_return co_await _send(method, address, body, repeatedToken);
}

QCoro::Task<bool> ApiService::_handle401() {
    if (_isRefreshing) {
        if (!_pendingRefresh)
            co_return false;
        // The future is copied before waiting, because the renewal resets _pendingRefresh when it
        // ends.
        QFuture<bool> pending = *_pendingRefresh;
        // Rethrows the renewal's failure (a transport failure) to this request too.
        const bool renewed = co_await pending;
        co_return renewed;
    }
    // Both are set before the first suspension, so every request answered 401
    // from now on waits for this renewal.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    _isRefreshing = true;
    _pendingRefresh = promise->future();

    bool renewed = false;
    std::exception_ptr failure;
    // The failure is captured rather than left to propagate, so the shared state can be reset and
    // the waiting requests told before it reaches this caller.
    try {
        renewed = co_await _doRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared before the promise is finished, so a waiter that gets another 401 starts
    // a new renewal instead of finding this one still marked as running.
    _isRefreshing = false;
    _pendingRefresh.reset();
    if (failure) {
        // The promise rethrows the error to every waiting request, and the line below rethrows it
        // to the request that started the renewal.
        promise->setException(failure);
        promise->finish();
        std::rethrow_exception(failure);
    }
    promise->addResult(renewed);
    promise->finish();
    co_return renewed;
}

// The refresh token comes from the credential store and the device id from the settings.
QCoro::Task<ApiService::RenewalValues> ApiService::_renewalValues() {
    RenewalValues values;
    values.refreshToken = co_await CredentialStore::read(CredentialStore::refreshTokenKey);
    values.deviceId = SettingsStore::string(SettingsStore::deviceIdKey);
    co_return values;
}

QCoro::Task<ApiResponse> ApiService::_sendRenewal(QString appVersion, QString deviceId, QString language,
                                                  QString refreshToken) {
    co_return co_await ApiService::refreshToken(appVersion, deviceId, language, _getOS(), refreshToken);
}

// A failure removing the access token propagates at once, so the refresh token is then left in
// place.
QCoro::Task<> ApiService::_clearTokens() {
    co_await CredentialStore::remove(CredentialStore::tokenKey);
    co_await CredentialStore::remove(CredentialStore::refreshTokenKey);
}

QCoro::Task<bool> ApiService::_doRefresh() {
    const RenewalValues values = co_await _renewalValues();
    const std::optional<QString>& refresh = values.refreshToken;
    const std::optional<QString>& deviceId = values.deviceId;
    bool renewed = false;
    // Without a non-empty refresh token and device id, no request is sent and the user goes
    // straight to sign-in. The language falls back to "en" when there is no navigation key.
    if (refresh && !refresh->isEmpty() && deviceId && !deviceId->isEmpty()) {
        std::optional<QLocale> locale;
        if (rootNavigationKey)
            locale = rootNavigationKey->currentLocale();
        const QString language = locale ? canonicalLanguageCode(*locale) : QStringLiteral("en");
        QString failure;
        try {
            const ApiResponse response =
                co_await _sendRenewal(_getAppVersion(), *deviceId, language, *refresh);
            // Renewal needs a 200 answer with a string access_token. Only the access token is
            // stored; the refresh token stays as it was.
            if (response.statusCode == 200) {
                const nlohmann::ordered_json answer = JsonText::decodeObject(response.body);
                const auto accessToken = answer.find("access_token");
                if (accessToken != answer.end() && accessToken->is_string()) {
                    co_await CredentialStore::write(CredentialStore::tokenKey,
                                                    QString::fromStdString(accessToken->get<std::string>()));
                    renewed = true;
                }
            }
        } catch (const NetworkFailure& error) {
            // The shop was not reached, so nothing was refused: one lost
            // connection must not throw away the refresh token, which only the
            // password can replace. The waiting requests fail with this error.
            Diagnostics::write(QStringLiteral("Error during auto-refresh: ") + error.displayText());
            // This path rethrows before the redirect below, so the tokens are kept.
            throw;
        } catch (const AppError& error) {
            failure = error.displayText();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty())
            Diagnostics::write(QStringLiteral("Error during auto-refresh: ") + failure);
    }
    // Every unrenewed outcome that is not a NetworkFailure sends the user to sign-in. The redirect
    // runs without being awaited, so this returns false at once.
    if (!renewed)
        _startRedirectToLogin();
    co_return renewed;
}

QCoro::Task<> ApiService::_redirectToLogin() {
    // A keychain failure must not keep the user on a screen that cannot work.
    QString failure;
    try {
        co_await _clearTokens();
    } catch (const AppError& error) {
        failure = error.displayText();
    }
    // The sign-in screen is shown even when clearing the keychain failed.
    if (!failure.isEmpty())
        Diagnostics::write(QStringLiteral("Error during redirect to login: ") + failure);
    if (rootNavigationKey)
        rootNavigationKey->showSignIn();
}

void ApiService::_startRedirectToLogin() {
    // Started without waiting: it must catch its own failures.
    [](QCoro::Task<> redirect) -> QCoro::Task<> {
        try {
            co_await std::move(redirect);
        } catch (const std::exception& error) {
            Diagnostics::write(QStringLiteral("Error during redirect to login: ") +
                               QString::fromUtf8(error.what()));
        }
    }(_redirectToLogin());
}

QString ApiService::_getOS() {
#if defined(Q_OS_MACOS)
    const QString name = QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    const QString name = QStringLiteral("windows");
#else
    const QString name = QStringLiteral("linux");
#endif
    // The platform name is followed by the OS product version, giving for example "macos 14.5".
    return name + QLatin1Char(' ') + QSysInfo::productVersion();
}

QString ApiService::_getAppVersion() {
    return AppInfo::version();
}
