#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Drives the sandbox shop that tests/services/20-sandbox.service.sh starts,
// through its control interface (/__control/...). Every call waits for its
// answer and throws std::runtime_error when the sandbox refuses it.
class SandboxClient {
public:
    // The sample account of the default seed.
    static constexpr const char* sampleEmail = "reader@sandbox.tavrel.test";
    static constexpr const char* samplePassword = "sandbox-reader-1";

    // The shared sandbox named by TAVREL_SANDBOX_ORIGIN; also trusts its CA
    // (TAVREL_SANDBOX_CA) for the whole process. Throws when it is not running.
    static SandboxClient fromEnvironment();

    // A fresh shop of its own on another port, so that parallel test programs
    // never see each other's requests, faults or tokens. An untrusted one
    // presents a certificate from a CA that nobody trusts.
    SandboxClient startInstance(bool trusted = true) const;

    QString origin() const { return m_origin; }

    struct JournalEntry {
        qint64 sequence = 0;
        QByteArray method;
        QByteArray target; // the path as it came, undecoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body; // the exact bytes
        // The value of a header (case-insensitive name), or a null array.
        QByteArray header(const QByteArray& name) const;
    };
    QList<JournalEntry> journal() const;
    // The entries whose target starts with the path.
    QList<JournalEntry> journalFor(const QByteArray& path) const;
    void clearJournal() const;

    struct Fault {
        int status = 0;
        int delayMs = 0;
        bool drop = false;
        int times = -1;                 // -1: until cleared
        std::optional<QByteArray> body; // with status: this body instead of the standard one
    };
    // Endpoints: login, refresh, documents, document, logs, download, cover.
    void setFault(const QString& endpoint, const Fault& fault) const;
    void clearFaults() const;
    void setVersions(const nlohmann::json& latest, const nlohmann::json& minimum) const;
    void setAccessTokenLifetime(int seconds) const;
    void expireAccessTokens() const;
    nlohmann::json actionLogs() const;
    // Tokens, links, logs, faults, journal and versions back to the seed's state.
    void reset() const;

private:
    SandboxClient(QString origin, QByteArray controlKey)
        : m_origin(std::move(origin)), m_key(std::move(controlKey)) {}
    nlohmann::json call(const QByteArray& method, const QString& path,
                        const nlohmann::json& body = nlohmann::json()) const;

    QString m_origin;
    QByteArray m_key;
};
