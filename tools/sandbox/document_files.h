#pragma once

#include "seed.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The PDF and the cover of every seed document, kept in the state folder and
// shared by all shop instances. A bulk document is written on its first use.
// Thread-safe.
class DocumentFiles {
public:
    struct File {
        std::filesystem::path path;
        std::uintmax_t size = 0;
    };

    // Writes every document except the bulk ones.
    DocumentFiles(const Seed& seed, std::filesystem::path folder);

    // The document's PDF; makes a bulk document first when it is not there yet.
    File file(size_t index);
    // The length the list reports: the file's, or for a bulk document not yet
    // made the length it is planned to have.
    std::uintmax_t listedSize(size_t index) const;
    // The drawn cover of a document (PNG bytes).
    const std::string& cover(size_t index) const { return m_entries[index]->cover; }
    // Writes a new edition of the document's PDF beside the others.
    File newEdition(size_t index, const std::string& edition);

private:
    struct Entry {
        std::mutex making; // held while a bulk document is written
        std::filesystem::path path;
        std::atomic<std::uintmax_t> size{0};
        std::atomic<bool> ready{false};
        std::string cover;
    };

    const Seed& m_seed;
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::atomic<int> m_editions{0};
};
