/*
 * Implements the sandbox shop's endpoints on top of a seed and a DocumentFiles store. login and
 * refresh hand out bearer access tokens. documents, details and logAction check the token through
 * authorize and filter the documents through owns. details creates a download link under a random
 * key, and download later redeems that link, serving either the seed's file or a republished
 * edition. One mutex guards the tokens, links, versions, editions, logs and cover edition, while
 * file generation runs outside it.
 */
#include "shop.h"

#include "certificates.h"
#include "sample_documents.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <stdexcept>

namespace {

// Every JSON answer goes through here, with no extra headers and no file.
Answer json(int status, const nlohmann::json& body) {
    return {status, body.dump(), "application/json", {}};
}

// Errors share one shape, for example {"code":"not_found","message":"...","data":{"status":404}}.
Answer error(int status, const std::string& code, const std::string& message) {
    return json(status, {{"code", code}, {"message", message}, {"data", {{"status", status}}}});
}

// Parsing without exceptions marks bad text as discarded; valid JSON that is not an object, such
// as an array, is refused as well, so callers only ever get an object.
std::optional<nlohmann::json> parseObject(const std::string& body) {
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A member of another type, such as a numeric password, counts as missing, so the request gets a
// 400.
bool isString(const nlohmann::json& object, const char* member) {
    return object.contains(member) && object.at(member).is_string();
}

// Formats the time as YYYY-MM-DDTHH:MM:SSZ in UTC, using POSIX gmtime_r to fill a local tm.
std::string isoUtc(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

// Each byte other than a letter, a digit or one of -._~ becomes %XX in upper-case hex, so "a b/c"
// gives "a%20b%2Fc"; multi-byte characters are encoded one byte at a time.
std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it, so "a%4" and a trailing "%" fail, and "%zz" fails
        // the hex check below.
        if (i + 2 >= text.size())
            return std::nullopt;
        const std::string hex = text.substr(i + 1, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return std::nullopt;
        // The two hex digits become one byte, so "%2F" yields '/', and i then skips past them.
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return out;
}

// Only references to the seed and the file store are kept, so both must outlive the Shop; reset
// then sets the starting state.
Shop::Shop(const Seed& seed, DocumentFiles& files, std::string origin)
    : m_seed(seed), m_files(files), m_origin(std::move(origin)) {
    reset();
}

// Clearing the maps makes every token and link handed out earlier unknown, so requests that still
// use them are refused.
void Shop::reset() {
    std::lock_guard lock(m_mutex);
    m_accessTokens.clear();
    m_refreshTokens.clear();
    m_links.clear();
    m_latest = m_seed.latestVersion;
    m_minimum = m_seed.minimumVersion;
    m_accessLifetime = std::chrono::seconds(m_seed.accessTokenLifetimeSeconds);
    m_actionLogs = nlohmann::json::array();
    m_editions.clear();
    m_coverEdition = 0;
}

// A repeated call for the same id replaces the earlier edition, while links already handed out
// keep the file they captured.
void Shop::publishNewVersion(const std::string& idText, const std::string& updatedAt) {
    for (size_t i = 0; i < m_seed.documents.size(); ++i) {
        if (m_seed.documents[i].idText != idText)
            continue;
        // Written outside the lock: a bulk document takes a while.
        const DocumentFiles::File file = m_files.newEdition(i, updatedAt);
        // The lock is taken only to record the finished edition, so other requests are not held up
        // while the file is written.
        std::lock_guard lock(m_mutex);
        m_editions[i] = {updatedAt, file};
        return;
    }
    throw std::invalid_argument("no document with the id " + idText);
}

void Shop::setVersions(const nlohmann::json& latest, const nlohmann::json& minimum) {
    std::lock_guard lock(m_mutex);
    m_latest = latest;
    m_minimum = minimum;
}

void Shop::setAccessTokenLifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(m_mutex);
    m_accessLifetime = lifetime;
}

// The tokens stay in the map with an expiry one second in the past, so authorize answers
// token_expired rather than invalid_token.
void Shop::expireAccessTokens() {
    std::lock_guard lock(m_mutex);
    for (auto& [token, entry] : m_accessTokens)
        entry.expires = Clock::now() - std::chrono::seconds(1);
}

nlohmann::json Shop::actionLogs() const {
    std::lock_guard lock(m_mutex);
    return m_actionLogs;
}

// Only login and refresh call this, with m_mutex held; the lifetime in force at that moment fixes
// the token's expiry.
std::string Shop::issueAccessToken(const std::string& email) {
    const std::string token = "at-" + randomHex(24);
    m_accessTokens[token] = {email, Clock::now() + m_accessLifetime};
    return token;
}

Answer Shop::login(const std::string& body) {
    const auto request = parseObject(body);
    // The body is checked before the lock is taken, and device_id is required even for accounts
    // that get no refresh token.
    if (!request || !isString(*request, "username") || !isString(*request, "password") ||
        !isString(*request, "device_id"))
        return error(400, "bad_request", "username, password and device_id are required");
    std::lock_guard lock(m_mutex);
    // The first account whose e-mail and password both match is used; a wrong password and an
    // unknown e-mail get the same 403.
    for (const SeedAccount& account : m_seed.accounts) {
        if (account.email != request->at("username").get<std::string>() ||
            account.password != request->at("password").get<std::string>())
            continue;
        nlohmann::json answer = {{"access_token", issueAccessToken(account.email)},
                                 {"expires_in", m_accessLifetime.count()},
                                 {"user_email", account.email}};
        if (account.issuesRefreshToken) {
            const std::string refresh = "rt-" + randomHex(24);
            // The device id is stored with the refresh token so that refresh can check it.
            m_refreshTokens[refresh] = {account.email, request->at("device_id").get<std::string>()};
            answer["refresh_token"] = refresh;
        }
        return json(200, answer);
    }
    return error(403, "invalid_credentials", "Invalid e-mail or password");
}

Answer Shop::refresh(const std::string& body) {
    const auto request = parseObject(body);
    if (!request || !isString(*request, "refresh_token") || !isString(*request, "device_id"))
        return error(400, "bad_request", "refresh_token and device_id are required");
    std::lock_guard lock(m_mutex);
    const auto found = m_refreshTokens.find(request->at("refresh_token").get<std::string>());
    // A refresh token only works on the device it was issued to.
    if (found == m_refreshTokens.end() ||
        found->second.deviceId != request->at("device_id").get<std::string>())
        return error(401, "invalid_refresh_token", "The refresh token is not valid");
    // The refresh token is not used up and keeps working until reset. The answer also carries the
    // current versions, which setVersions may have changed.
    return json(200, {{"access_token", issueAccessToken(found->second.email)},
                      {"expires_in", m_accessLifetime.count()},
                      {"latest_app_version", m_latest},
                      {"minimum_app_version_allowed", m_minimum}});
}

// Callers hold m_mutex. The checks run in order (no Bearer prefix, unknown token, expired token),
// each with its own code, and the pointer returned points into m_seed.accounts.
const SeedAccount* Shop::authorize(const std::string& authorization, Answer& refusal) {
    const std::string prefix = "Bearer ";
    // The prefix comparison also fails for a header shorter than the prefix, such as an empty one.
    if (authorization.compare(0, prefix.size(), prefix) != 0) {
        refusal = error(401, "missing_token", "Authorization required");
        return nullptr;
    }
    const auto found = m_accessTokens.find(authorization.substr(prefix.size()));
    if (found == m_accessTokens.end()) {
        refusal = error(401, "invalid_token", "The access token is not valid");
        return nullptr;
    }
    // A token whose expiry equals the current time already counts as expired.
    if (found->second.expires <= Clock::now()) {
        refusal = error(401, "token_expired", "The access token has expired");
        return nullptr;
    }
    for (const SeedAccount& account : m_seed.accounts)
        if (account.email == found->second.email)
            return &account;
    refusal = error(401, "invalid_token", "The account no longer exists");
    return nullptr;
}

bool Shop::owns(const SeedAccount& account, const SeedDocument& document) const {
    // An account without a document list owns every document.
    if (!account.documentIds)
        return true;
    for (const std::string& id : *account.documentIds)
        if (id == document.idText)
            return true;
    return false;
}

Answer Shop::documents(const std::string& authorization) {
    std::lock_guard lock(m_mutex);
    Answer refusal;
    const SeedAccount* account = authorize(authorization, refusal);
    if (!account)
        return refusal;
    // ordered_json keeps members in the order they are inserted, so each entry lists its fields as
    // written below.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t i = 0; i < m_seed.documents.size(); ++i) {
        const SeedDocument& document = m_seed.documents[i];
        if (!owns(*account, document))
            continue;
        const auto edition = m_editions.find(i);
        const bool republished = edition != m_editions.end();
        nlohmann::ordered_json entry;
        entry["id"] = document.id;
        entry["title"] = document.title;
        entry["created_at"] = document.createdAt;
        // A republished document reports its edition's date and size instead of the seed's.
        entry["updated_at"] = republished ? edition->second.updatedAt : document.updatedAt;
        entry["size_bytes"] = republished ? edition->second.file.size : m_files.listedSize(i);
        entry["description"] = document.description;
        // Without an image_url in the seed, the entry points at the drawn cover that cover()
        // serves under the percent-encoded id. A string has its first "{origin}" replaced, so
        // "{origin}/c.png" becomes the shop's origin followed by "/c.png". A null is sent as null.
        if (!document.imageUrl) {
            entry["image_url"] = m_origin + "/covers/" + percentEncode(document.idText) + ".png";
        } else if (document.imageUrl->is_string()) {
            std::string address = document.imageUrl->get<std::string>();
            const std::string placeholder = "{origin}";
            if (const size_t at = address.find(placeholder); at != std::string::npos)
                address.replace(at, placeholder.size(), m_origin);
            entry["image_url"] = address;
        } else {
            entry["image_url"] = *document.imageUrl;
        }
        list.push_back(entry);
    }
    nlohmann::ordered_json answer;
    answer["documents"] = list;
    return {200, answer.dump(), "application/json", {}};
}

Answer Shop::details(const std::string& authorization, const std::string& idText) {
    std::lock_guard lock(m_mutex);
    Answer refusal;
    const SeedAccount* account = authorize(authorization, refusal);
    if (!account)
        return refusal;
    for (size_t i = 0; i < m_seed.documents.size(); ++i) {
        const SeedDocument& document = m_seed.documents[i];
        // An unknown id and a document the account does not own both end in the same 404.
        if (document.idText != idText || !owns(*account, document))
            continue;
        // Shaped like a storage service's signed address: the query is a
        // credential, and the download is refused without it.
        const std::string key = randomHex(32);
        // The expiry is kept twice: as steady-clock time for checking, which wall-clock changes do
        // not affect, and as Unix seconds in the URL's Expires.
        const auto lifetime = std::chrono::seconds(m_seed.downloadLinkLifetimeSeconds);
        const auto validUntil = std::chrono::system_clock::now() + lifetime;
        const std::string expires = std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(validUntil.time_since_epoch()).count());
        const std::string signature = randomHex(20);
        // The link captures the current edition, if there is one, so a later publishNewVersion
        // does not change what this link serves.
        const auto edition = m_editions.find(i);
        std::optional<DocumentFiles::File> file;
        if (edition != m_editions.end())
            file = edition->second.file;
        // Each call adds a new link, and earlier links stay in the map until reset; expired ones
        // are refused but not removed.
        m_links[key] = {i, Clock::now() + lifetime, expires, signature, file};
        nlohmann::ordered_json answer;
        answer["id"] = document.id;
        answer["download_url"] =
            m_origin + "/download/" + key + "?Expires=" + expires + "&Signature=" + signature;
        answer["valid_until"] = isoUtc(validUntil);
        answer["file_name"] = document.fileName;
        answer["size_bytes"] = file ? file->size : m_files.listedSize(i);
        answer["mime_type"] = "application/pdf";
        return {200, answer.dump(), "application/json", {}};
    }
    return error(404, "not_found", "No such document");
}

Answer Shop::logAction(const std::string& authorization, const std::string& body) {
    std::lock_guard lock(m_mutex);
    Answer refusal;
    const SeedAccount* account = authorize(authorization, refusal);
    if (!account)
        return refusal;
    // Only these four action names are accepted, and any other name or a missing member gets a
    // 400.
    static const std::set<std::string> actions = {"OPEN", "DOWNLOAD", "PRINT_SINGLE", "PRINT_MULTIPLE"};
    const auto record = parseObject(body);
    if (!record || !isString(*record, "action") || !actions.count(record->at("action").get<std::string>()) ||
        !isString(*record, "document_id") || !isString(*record, "timestamp") ||
        !record->contains("details") || !record->at("details").is_object())
        return error(400, "bad_request", "action, document_id, timestamp and details are required");
    // The record is stored as it was sent, with the caller's e-mail added.
    nlohmann::json entry = *record;
    entry["account"] = account->email;
    m_actionLogs.push_back(entry);
    // The id is the log's length after the push, so the first entry gets 1.
    return json(201, {{"status", "logged"}, {"id", m_actionLogs.size()}});
}

Answer Shop::download(const std::string& key, const std::string& expires, const std::string& signature) {
    size_t index = 0;
    std::optional<DocumentFiles::File> file;
    {
        std::lock_guard lock(m_mutex);
        // The checks run in order: an unknown key gets 404, a wrong Expires or Signature gets 403,
        // and a link past its time gets 410. A valid link can be used again until it expires.
        const auto found = m_links.find(key);
        if (found == m_links.end())
            return error(404, "not_found", "Unknown download link");
        if (found->second.expiresText != expires || found->second.signature != signature)
            return error(403, "signature_mismatch", "The request signature does not match");
        if (found->second.expires <= Clock::now())
            return error(410, "expired", "The download link has expired");
        index = found->second.document;
        file = found->second.edition;
    }
    // Outside the lock: the first download of a bulk document writes it.
    if (!file)
        file = m_files.file(index);
    // The body stays empty because the file member carries the bytes, and the header names the
    // seed's file_name.
    Answer answer{
        200,
        {},
        "application/pdf",
        {{"Content-Disposition", "attachment; filename=\"" + m_seed.documents[index].fileName + "\""}},
        file};
    return answer;
}

// Needs no token and takes no lock because it only reads the seed; a document with an image_url
// from the seed has no drawn cover and gets a 404.
Answer Shop::cover(const std::string& idText) {
    for (size_t i = 0; i < m_seed.documents.size(); ++i)
        if (m_seed.documents[i].idText == idText && !m_seed.documents[i].imageUrl)
            return {200, m_files.cover(i), "image/png", {}, std::nullopt};
    return error(404, "not_found", "No such cover");
}

void Shop::changeGeneratedCovers() {
    std::lock_guard lock(m_mutex);
    ++m_coverEdition;
}

Answer Shop::generatedCover(const std::string& number, const std::string& validator, const std::string& bytes,
                            const std::string& ifNoneMatch, const std::string& ifModifiedSince) {
    // Only one to nine digits are accepted, so std::stoi below always fits in an int, since
    // 999999999 is below 2147483647. Leading zeros stay in the ETag, so "007" and "7" get
    // different tags.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return error(404, "not_found", "No such cover");
    int edition = 0;
    {
        std::lock_guard lock(m_mutex);
        // The edition is copied under the lock, and the image is drawn after the lock is released.
        edition = m_coverEdition;
    }
    // For number 7 at edition 2 the ETag is cover-7-2 inside double quotes.
    const std::string etag = "\"cover-" + number + "-" + std::to_string(edition) + "\"";
    // A day per edition: each change is later than the one before.
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) +
                         std::chrono::hours(24) * edition;
    const std::time_t changedSeconds = std::chrono::system_clock::to_time_t(changed);
    std::tm parts{};
    gmtime_r(&changedSeconds, &parts);
    char lastModified[64];
    // The change time is written as an HTTP date in GMT for Last-Modified.
    std::strftime(lastModified, sizeof lastModified, "%a, %d %b %Y %H:%M:%S GMT", &parts);

    std::vector<std::pair<std::string, std::string>> headers;
    // Only the requested validator's header is sent, so without one the answer never has a
    // validator and is never 304. A match is exact string equality, not a comparison of dates.
    if (validator == "etag") {
        headers.emplace_back("ETag", etag);
        if (ifNoneMatch == etag)
            return {304, {}, "image/png", headers, std::nullopt};
    } else if (validator == "last-modified") {
        headers.emplace_back("Last-Modified", lastModified);
        if (ifModifiedSince == lastModified)
            return {304, {}, "image/png", headers, std::nullopt};
    }
    std::string png = numberedCoverPng(std::stoi(number), edition);
    if (!bytes.empty()) {
        // Bytes after the image's end are ignored by decoders: a large cover that still decodes.
        const unsigned long long wanted = std::stoull(bytes);
        // Padding only ever grows the image, with zero bytes, up to at most 64 MiB (67,108,864
        // bytes); a size no larger than the image leaves it unchanged.
        if (wanted > png.size())
            png.resize(static_cast<size_t>(std::min<unsigned long long>(wanted, 64ULL << 20)), '\0');
    }
    return {200, png, "image/png", headers, std::nullopt};
}
