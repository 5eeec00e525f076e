#pragma once

#include "utils/app_error.h"

#include <QNetworkReply>

// A request that got no complete answer (no connection, unknown host, TLS
// refused, time-out, connection dropped): shown with the network layer's text.
class NetworkFailure : public AppError {
public:
    NetworkFailure(QNetworkReply::NetworkError code, QString text)
        : AppError(std::move(text), false), m_code(code) {}

    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};
