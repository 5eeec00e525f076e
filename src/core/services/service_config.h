#pragma once

#include "utils/app_error.h"

#include <QString>
#include <QUrl>

// Where the shop lives and whom to trust. The build settings give the origins;
// TAVREL_SERVICE_ORIGIN, TAVREL_WEBSITE_ORIGIN and TAVREL_CA_CERTIFICATES in the
// environment override them for development and tests.
namespace ServiceConfig {

// A build setting or environment variable that cannot be used; main writes
// its message and ends.
class ConfigError : public AppError {
public:
    using AppError::AppError;
};

// "https://host[:port]" without a path or trailing slash.
QString serviceOrigin();
QString websiteOrigin();

// Throws ConfigError unless the text is https://host[:port] with nothing after it.
void checkOrigin(const QString& name, const QString& origin);

// Checks both origins and adds the certificates of TAVREL_CA_CERTIFICATES (a PEM
// file) to the default TLS configuration. Call once at start-up, before any
// request. Throws ConfigError with a readable message.
void applyAtStartUp();

// Adds the PEM certificates of a file to those trusted by default.
void trustExtraCertificates(const QString& pemPath);

// True when the environment names no shop of its own (the demo uses the sandbox).
bool serviceOriginFromEnvironment();

} // namespace ServiceConfig
