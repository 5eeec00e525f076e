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
    // The accounts of the default seed. The sample account owns the ten
    // original documents; the collector two of them; the bench account only
    // "large-catalogue" (about 300 MB, made on its first download); the gallery
    // account the ten and eleven more for the grid (no cover, a cover address
    // answering 404, one answering bytes that are no image, an ftp cover
    // address, titles with backslashes, an empty, an upper-case, a lower-case,
    // a non-ASCII and an HTML-like title).
    static constexpr const char* sampleEmail = "reader@sandbox.tavrel.test";
    static constexpr const char* samplePassword = "sandbox-reader-1";
    static constexpr const char* collectorEmail = "collector@sandbox.tavrel.test";
    static constexpr const char* collectorPassword = "sandbox-collector-2";
    static constexpr const char* benchEmail = "bench@sandbox.tavrel.test";
    static constexpr const char* benchPassword = "sandbox-bench-3";
    static constexpr const char* galleryEmail = "gallery@sandbox.tavrel.test";
    static constexpr const char* galleryPassword = "sandbox-gallery-4";
    // Its sign-in answer carries no refresh token.
    static constexpr const char* walkInEmail = "walkin@sandbox.tavrel.test";
    static constexpr const char* walkInPassword = "sandbox-walkin-5";

    // The shared sandbox named by TAVREL_SANDBOX_ORIGIN; also trusts its CA
    // (TAVREL_SANDBOX_CA) for the whole process. Throws when it is not running.
    // With TAVREL_SANDBOX_CHUNKED=1 it hands out a fresh instance in chunked
    // mode instead, so that the shared one stays as other programs expect it.
    static SandboxClient fromEnvironment();

    // A fresh shop of its own on another port, so that parallel test programs
    // never see each other's requests, faults or tokens. An untrusted one
    // presents a certificate from a CA that nobody trusts. In chunked mode
    // when TAVREL_SANDBOX_CHUNKED=1.
    SandboxClient startInstance(bool trusted = true) const;

    // Every answer of this instance is sent with "Transfer-Encoding: chunked"
    // (JSON as "application/json; charset=UTF-8") in several pieces with
    // short pauses, as shops behind PHP answer. Kept across reset().
    void setChunked(bool chunked) const;
    // The shop publishes a new edition of the document: its updated_at becomes
    // the given text and its download serves other bytes with the same pages
    // (until reset()).
    void publishNewVersion(const QString& documentId, const QString& updatedAt) const;

    // The address of a drawn cover of its own for any number (thousands of
    // distinct covers without seed documents). The query may hold
    // "validator=etag" or "validator=last-modified" (the cover is sent with that
    // header and answers a matching conditional request with 304) and
    // "bytes=N" (the image padded to N bytes). Without a validator the cover
    // carries no freshness header at all.
    QString generatedCover(int number, const QString& query = QString()) const;
    // Every generated cover changes: other colours, a new ETag and
    // Last-Modified (until reset()).
    void changeGeneratedCovers() const;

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
        // The answer goes out with its status, headers and Content-Length (or
        // chunked), then only this many body bytes; then the connection closes.
        int truncateAfterBytes = -1;
        // The answer is sent chunked with a chunk size of 7fffffffffffffff,
        // then the connection closes.
        bool absurdChunk = false;
    };
    // Endpoints: login, refresh, documents, document, logs, download, cover,
    // redirect ("/redirect?to=ADDRESS" answers 302 to that address).
    // Download addresses carry a signed-looking query (Expires, Signature)
    // without which the download is refused with 403.
    void setFault(const QString& endpoint, const Fault& fault) const;
    void clearFaults() const;
    void setVersions(const nlohmann::json& latest, const nlohmann::json& minimum) const;
    void setAccessTokenLifetime(int seconds) const;
    void expireAccessTokens() const;
    nlohmann::json actionLogs() const;
    // Tokens, links, logs, faults, journal, versions and editions back to the
    // seed's state (chunked mode stays).
    void reset() const;

    // True when TAVREL_SANDBOX_CHUNKED=1: every instance handed out is chunked.
    static bool chunkedByEnvironment();

private:
    SandboxClient(QString origin, QByteArray controlKey)
        : m_origin(std::move(origin)), m_key(std::move(controlKey)) {}
    nlohmann::json call(const QByteArray& method, const QString& path,
                        const nlohmann::json& body = nlohmann::json()) const;

    QString m_origin;
    QByteArray m_key;
};
