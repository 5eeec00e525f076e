#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the sandbox shop starts with: accounts, documents and versions, read
// from a JSON seed file (default_seed.json shows every member).
struct PageGroup {
    std::string label;
    double width = 612;
    double height = 792;
    int count = 1;
    int rotate = 0;
    int chapterEvery = 0; // outline entries for every N pages of the group; 0: none
};

struct PdfSpec {
    std::optional<std::filesystem::path> file; // a PDF carried with the seed, else generated
    std::vector<PageGroup> groups;
    std::string outline = "explicit"; // "none", "explicit" or "named"
    // A large document of image pages, about this many bytes, made on its first
    // download (never at start-up); 0: none of that.
    std::uint64_t bulkBytes = 0;
};

struct SeedDocument {
    nlohmann::json id; // as the list reports it (a string, or a number)
    std::string idText;
    std::string title;
    std::string createdAt;
    std::string updatedAt;
    std::string description;
    std::string fileName;
    // The cover address: nothing gives a cover that the sandbox draws; a value
    // from the seed is sent as it stands (null, "", or an address in which
    // "{origin}" stands for the shop's origin).
    std::optional<nlohmann::json> imageUrl;
    PdfSpec pdf;
};

struct SeedAccount {
    std::string email;
    std::string password;
    std::optional<std::vector<std::string>> documentIds; // nothing: every document
    bool issuesRefreshToken = true;                      // false: its sign-in answer carries no refresh token
};

struct Seed {
    std::vector<SeedAccount> accounts;
    std::vector<SeedDocument> documents;
    nlohmann::json latestVersion;
    nlohmann::json minimumVersion;
    int accessTokenLifetimeSeconds = 3600;
    int downloadLinkLifetimeSeconds = 600;
};

// Throws std::runtime_error naming the member that is wrong.
Seed loadSeed(const std::filesystem::path& path);

// The text of an id as a path segment and a map key: a string as it stands, a number in decimal.
std::string idTextOf(const nlohmann::json& id);
