/*
 * Reads a JSON seed file into a Seed: the accounts, then the documents with their PDF recipes,
 * then the optional versions and lifetimes. Each document keeps its id as JSON and also as text
 * from idTextOf, which the shop uses for matching and for paths. readGroup turns each page group's
 * paper name or [width, height] pair into sizes in points. A missing required member or a bad
 * value ends the load with an exception.
 */
#include "seed.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace {

// Paper names in points.
const std::map<std::string, std::pair<double, double>> paperSizes = {
    {"Letter", {612, 792}},   {"Legal", {612, 1008}},    {"Tabloid", {792, 1224}},
    {"A4", {595.28, 841.89}}, {"A3", {841.89, 1190.55}}, {"A5", {419.53, 595.28}},
};

// Only size is required; landscape, count, rotate and chapter_every default to portrait, 1 page, 0
// degrees and no chapters.
PageGroup readGroup(const nlohmann::json& json) {
    PageGroup group;
    group.label = json.value("label", std::string());
    const nlohmann::json& size = json.at("size");
    // A string names a paper in paperSizes, and an unknown name throws; anything else is read as
    // [width, height], so [500, 700] gives a 500 by 700 point page.
    if (size.is_string()) {
        const auto found = paperSizes.find(size.get<std::string>());
        if (found == paperSizes.end())
            throw std::runtime_error("unknown paper size " + size.get<std::string>());
        group.width = found->second.first;
        group.height = found->second.second;
    } else {
        group.width = size.at(0).get<double>();
        group.height = size.at(1).get<double>();
    }
    // The swap comes after the size is known, so landscape Letter is 792 wide and 612 high.
    if (json.value("landscape", false))
        std::swap(group.width, group.height);
    group.count = json.value("count", 1);
    group.rotate = json.value("rotate", 0);
    group.chapterEvery = json.value("chapter_every", 0);
    // Rotation must be a multiple of 90, so 270 and -90 pass while 45 throws; a count of 0 or less
    // throws as well.
    if (group.count < 1 || group.rotate % 90 != 0)
        throw std::runtime_error("bad page group " + json.dump());
    return group;
}

} // namespace

// A string id gives its text without the quotes that dump would add, and a number such as 42 gives
// "42".
std::string idTextOf(const nlohmann::json& id) {
    return id.is_string() ? id.get<std::string>() : id.dump();
}

Seed loadSeed(const std::filesystem::path& path) {
    std::ifstream input(path);
    if (!input)
        throw std::runtime_error("cannot read the seed " + path.string());
    const nlohmann::json json = nlohmann::json::parse(input);
    Seed seed;
    for (const auto& account : json.at("accounts")) {
        SeedAccount entry{
            account.at("email").get<std::string>(), account.at("password").get<std::string>(), {}};
        // Only an array limits the account; a missing or non-array documents member leaves
        // documentIds unset, which means every document.
        if (account.contains("documents") && account.at("documents").is_array()) {
            std::vector<std::string> ids;
            for (const auto& id : account.at("documents"))
                ids.push_back(idTextOf(id));
            entry.documentIds = ids;
        }
        entry.issuesRefreshToken = account.value("refresh_token", true);
        seed.accounts.push_back(entry);
    }
    for (const auto& document : json.at("documents")) {
        SeedDocument entry;
        entry.id = document.at("id");
        entry.idText = idTextOf(entry.id);
        entry.title = document.at("title").get<std::string>();
        entry.createdAt = document.value("created_at", std::string());
        entry.updatedAt = document.value("updated_at", std::string());
        entry.description = document.value("description", std::string());
        // Without file_name the download is named after the id text, so id 7 gives 7.pdf.
        entry.fileName = document.value("file_name", entry.idText + ".pdf");
        // A missing image_url leaves imageUrl unset, which means a drawn cover; an explicit null
        // or string is kept and later sent as it stands.
        if (document.contains("image_url")) {
            const nlohmann::json& cover = document.at("image_url");
            if (!cover.is_null() && !cover.is_string())
                throw std::runtime_error("document " + entry.idText +
                                         ": image_url is neither null nor a string");
            entry.imageUrl = cover;
        }
        const nlohmann::json& pdf = document.at("pdf");
        if (pdf.contains("file"))
            entry.pdf.file = path.parent_path() / pdf.at("file").get<std::string>();
        for (const auto& group : pdf.value("pages", nlohmann::json::array()))
            entry.pdf.groups.push_back(readGroup(group));
        entry.pdf.outline = pdf.value("outline", std::string("explicit"));
        // Megabytes are decimal, so 5 gives 5,000,000 bytes.
        entry.pdf.bulkBytes = pdf.value("bulk_megabytes", std::uint64_t(0)) * 1000 * 1000;
        if (!entry.pdf.file && entry.pdf.groups.empty() && entry.pdf.bulkBytes == 0)
            throw std::runtime_error("document " + entry.idText +
                                     " has neither a file, pages nor bulk_megabytes");
        seed.documents.push_back(entry);
    }
    // versions is optional, and a missing latest or minimum becomes JSON null.
    const nlohmann::json versions = json.value("versions", nlohmann::json::object());
    seed.latestVersion = versions.value("latest", nlohmann::json());
    seed.minimumVersion = versions.value("minimum", nlohmann::json());
    seed.accessTokenLifetimeSeconds = json.value("access_token_lifetime_seconds", 3600);
    seed.downloadLinkLifetimeSeconds = json.value("download_link_lifetime_seconds", 600);
    return seed;
}
