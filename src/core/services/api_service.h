#pragma once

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
    static QCoro::Task<> logAction(QString action, QString documentId, nlohmann::ordered_json details);

    // A request that carries the stored access token; on a 401 answer the token
    // is renewed (once for all requests waiting at the time) and the request is
    // repeated once. Returns the last answer, whatever its status.
    static QCoro::Task<ApiResponse> _authenticatedGet(QUrl address);
    static QCoro::Task<ApiResponse> _authenticatedPost(QUrl address, nlohmann::ordered_json body);
    // True when a new access token is stored and the request may be repeated.
    static QCoro::Task<bool> _handle401();
    static QCoro::Task<bool> _doRefresh();
    // Removes both tokens and shows the sign-in screen alone, when screens are up.
    static QCoro::Task<> _redirectToLogin();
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
