#pragma once

#include "models/action_log_entry.h"
#include "models/document.h"
#include "models/document_details.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// An answer as it was received: its status code and its body bytes.
struct ApiResponse {
    int statusCode = 0;
    QByteArray body;
};

// The client of the shop's web service. It has no instances: its operations and
// the state of a token renewal in progress belong to the class. Failures are
// thrown as AppError (transport failures as NetworkFailure).
class ApiService {
public:
    ApiService() = delete;

    // Sign-in. Never fails on a status code; no token is sent.
    static QCoro::Task<ApiResponse> login(QString email, QString password, QString deviceId);
    // Token renewal. Never fails on a status code; no access token is sent.
    static QCoro::Task<ApiResponse> refreshToken(QString appVersion, QString deviceId, QString language,
                                                 QString operatingSystem, QString refreshToken);
    static QCoro::Task<QList<Document>> getDocuments();
    static QCoro::Task<DocumentDetails> getDocumentDetails(QString documentId);
    // Completes when the shop has accepted the record (200 or 201).
    // `action` is one of Actions.
    static QCoro::Task<> logAction(QString action, QString documentId, nlohmann::ordered_json details);

    // A request that carries the stored access token; on a 401 answer the token
    // is renewed (once for all requests waiting at the time) and the request is
    // repeated once. Returns the last answer, whatever its status.
    static QCoro::Task<ApiResponse> _authenticatedGet(QUrl address);
    static QCoro::Task<ApiResponse> _authenticatedPost(QUrl address, nlohmann::ordered_json body);
    // True when a new access token is stored and the request may be repeated.
    static QCoro::Task<bool> _handle401();
    // One renewal. True when the new access token is stored. A refusing answer
    // (not 200, or no string "access_token") or nothing to renew with removes
    // both tokens and shows the sign-in screen. A renewal that got no answer
    // (no connection, time-out, TLS failure) keeps both tokens and the user
    // where they are, and throws that NetworkFailure to every waiting request.
    static QCoro::Task<bool> _doRefresh();
    // Removes both tokens and shows the sign-in screen alone, when screens are up.
    static QCoro::Task<> _redirectToLogin();

    // What a renewal sends from the stores: "refresh_token" and "deviceId".
    struct RenewalValues {
        std::optional<QString> refreshToken;
        std::optional<QString> deviceId;
    };
    static QCoro::Task<RenewalValues> _renewalValues();
    // The renewal request with this system's name (shared with the start-up
    // check). Never fails on a status code; transport failures throw.
    static QCoro::Task<ApiResponse> _sendRenewal(QString appVersion, QString deviceId, QString language,
                                                 QString refreshToken);
    // Removes "token", then "refresh_token". Throws AppError when the keychain fails.
    static QCoro::Task<> _clearTokens();
    static QString _getOS();
    static QString _getAppVersion();

    // The process-wide network access manager.
    static QNetworkAccessManager* network();
    // Time without any data after which a request fails (30 s).
    static std::chrono::milliseconds transferTimeout();
    static void setTransferTimeout(std::chrono::milliseconds timeout);

    // The address of an endpoint: the service origin followed by the path as written.
    static QUrl endpoint(const QString& path);

private:
    static QCoro::Task<ApiResponse> _authenticatedRequest(QByteArray method, QUrl address,
                                                          std::optional<QByteArray> body);
    static QCoro::Task<ApiResponse> _send(QByteArray method, QUrl address, std::optional<QByteArray> body,
                                          std::optional<QString> bearerToken);
    static void _startRedirectToLogin();

    static inline bool _isRefreshing = false;
    static inline std::optional<QFuture<bool>> _pendingRefresh;
    static inline std::chrono::milliseconds _transferTimeout{30000};
};
