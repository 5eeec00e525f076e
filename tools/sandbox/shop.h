#pragma once

#include "document_files.h"
#include "seed.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// An answer of the shop: status, body (or a file sent from disk as it is
// read) and content type.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<DocumentFiles::File> file; // instead of the body
};

// The state and the endpoints of one shop: accounts, tokens, documents,
// download links, versions and the action log. Thread-safe.
class Shop {
public:
    Shop(const Seed& seed, DocumentFiles& files, std::string origin);

    Answer login(const std::string& body);
    Answer refresh(const std::string& body);
    Answer documents(const std::string& authorization);
    Answer details(const std::string& authorization, const std::string& idText);
    Answer logAction(const std::string& authorization, const std::string& body);
    // The key is the last path segment; expires and signature come from the query.
    Answer download(const std::string& key, const std::string& expires, const std::string& signature);
    Answer cover(const std::string& idText);
    // A drawn cover of its own for any number (a catalogue of thousands needs
    // no seed documents). The query may ask for validators ("validator=etag"
    // or "validator=last-modified") and pad the image to "bytes=N". Answers
    // If-None-Match and If-Modified-Since with 304 while the cover is unchanged.
    Answer generatedCover(const std::string& number, const std::string& validator, const std::string& bytes,
                          const std::string& ifNoneMatch, const std::string& ifModifiedSince);
    // Every generated cover changes (other colours, a new ETag and date).
    void changeGeneratedCovers();

    // Back to the seed's state: no tokens, no links, no logs, no new editions,
    // the seed's versions and lifetimes.
    void reset();
    // The shop publishes a new edition of a document: its updated_at changes
    // and its download serves other bytes with the same pages. Throws
    // std::invalid_argument for an unknown id.
    void publishNewVersion(const std::string& idText, const std::string& updatedAt);
    void setVersions(const nlohmann::json& latest, const nlohmann::json& minimum);
    void setAccessTokenLifetime(std::chrono::seconds lifetime);
    void expireAccessTokens();
    nlohmann::json actionLogs() const;

private:
    using Clock = std::chrono::steady_clock;
    struct AccessToken {
        std::string email;
        Clock::time_point expires;
    };
    struct RefreshToken {
        std::string email;
        std::string deviceId;
    };
    struct DownloadLink {
        size_t document;
        Clock::time_point expires;
        std::string expiresText; // the query's Expires
        std::string signature;   // the query's Signature
        std::optional<DocumentFiles::File> edition;
    };
    struct Edition {
        std::string updatedAt;
        DocumentFiles::File file;
    };

    // The account the bearer token belongs to, or the 401 answer.
    const SeedAccount* authorize(const std::string& authorization, Answer& refusal);
    bool owns(const SeedAccount& account, const SeedDocument& document) const;
    std::string issueAccessToken(const std::string& email);

    const Seed& m_seed;
    DocumentFiles& m_files;
    const std::string m_origin;
    mutable std::mutex m_mutex;
    std::map<std::string, AccessToken> m_accessTokens;
    std::map<std::string, RefreshToken> m_refreshTokens;
    std::map<std::string, DownloadLink> m_links;
    nlohmann::json m_latest;
    nlohmann::json m_minimum;
    std::chrono::seconds m_accessLifetime;
    nlohmann::json m_actionLogs = nlohmann::json::array();
    std::map<size_t, Edition> m_editions;
    int m_coverEdition = 0;
};

// Percent-decodes a path segment; nothing when the encoding is broken.
std::optional<std::string> percentDecode(const std::string& text);
// Percent-encodes everything but unreserved characters (one path segment).
std::string percentEncode(const std::string& text);
