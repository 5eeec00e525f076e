/*
 * Resolves the service and website origins from the environment or the build settings, checks
 * their form, and can add a PEM file's certificates to the default TLS trust. applyAtStartUp runs
 * the checks and the trust change together; the origin getters reread the environment on each
 * call.
 */
#include "service_config.h"

#include "build_settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace ServiceConfig {
namespace {

// An empty variable counts as unset, so a variable set to nothing falls back to the build setting.
QString fromEnvironmentOr(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

} // namespace

QString serviceOrigin() {
    return fromEnvironmentOr("TAVREL_SERVICE_ORIGIN", BuildSettings::serviceOrigin);
}

QString websiteOrigin() {
    return fromEnvironmentOr("TAVREL_WEBSITE_ORIGIN", BuildSettings::websiteOrigin);
}

bool serviceOriginFromEnvironment() {
    return !qEnvironmentVariable("TAVREL_SERVICE_ORIGIN").isEmpty();
}

void checkOrigin(const QString& name, const QString& origin) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^https://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:[0-9]{1,5})?$)"));
    if (!pattern.match(origin).hasMatch())
        throw ConfigError(
            QStringLiteral("%1 must be https://host[:port] without a path, got \"%2\"").arg(name, origin));
}

void trustExtraCertificates(const QString& pemPath) {
    QFile file(pemPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(
            QStringLiteral("Cannot read the CA certificates in %1: %2").arg(pemPath, file.errorString()));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty())
        throw ConfigError(QStringLiteral("No PEM certificate found in %1").arg(pemPath));
    // The default configuration is copied, extended and set back; only configurations taken from
    // the default after this call carry the added certificates.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void applyAtStartUp() {
    checkOrigin(QStringLiteral("The service origin"), serviceOrigin());
    checkOrigin(QStringLiteral("The website origin"), websiteOrigin());
    const QString caFile = qEnvironmentVariable("TAVREL_CA_CERTIFICATES");
    if (!caFile.isEmpty())
        trustExtraCertificates(caFile);
}

} // namespace ServiceConfig
