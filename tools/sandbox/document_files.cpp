/*
 * Keeps one Entry per seed document. Sample PDFs are written at construction, while bulk PDFs are
 * only named then and are written by file on their first request. listedSize lets a listing report
 * a bulk document's planned size without making it, and newEdition derives a numbered copy from
 * the current file.
 */
#include "document_files.h"

#include "sample_documents.h"

#include <functional>

DocumentFiles::DocumentFiles(const Seed& seed, std::filesystem::path folder)
    : m_seed(seed), m_folder(std::move(folder)) {
    std::filesystem::create_directories(m_folder);
    for (size_t index = 0; index < m_seed.documents.size(); ++index) {
        const SeedDocument& document = m_seed.documents[index];
        auto entry = std::make_unique<Entry>();
        entry->cover = coverPng(static_cast<int>(index));
        // Bulk names come from a hash of the document's id, so a rerun in the same folder finds
        // the same path.
        if (document.pdf.bulkBytes > 0) {
            entry->path =
                m_folder / ("bulk-" + std::to_string(std::hash<std::string>{}(document.idText)) + ".pdf");
            // A file left by an earlier run in the same state folder is reused.
            if (std::filesystem::exists(entry->path)) {
                entry->size = std::filesystem::file_size(entry->path);
                entry->ready = true;
            }
        } else {
            entry->path = writeSamplePdf(document, m_folder);
            entry->size = std::filesystem::file_size(entry->path);
            entry->ready = true;
        }
        m_entries.push_back(std::move(entry));
    }
}

DocumentFiles::File DocumentFiles::file(size_t index) {
    Entry& entry = *m_entries[index];
    // The ready flag is checked again under the entry's mutex, so only one caller writes a bulk
    // file; the other callers wait and then take the finished path.
    if (!entry.ready) {
        std::lock_guard lock(entry.making);
        if (!entry.ready) {
            // Written under a .part name and renamed once complete, so the exists check in the
            // constructor never picks up a half-written file.
            const std::filesystem::path partial = entry.path.string() + ".part";
            writeBulkPdf(m_seed.documents[index], partial);
            std::filesystem::rename(partial, entry.path);
            entry.size = std::filesystem::file_size(entry.path);
            entry.ready = true;
        }
    }
    return {entry.path, entry.size};
}

std::uintmax_t DocumentFiles::listedSize(size_t index) const {
    const Entry& entry = *m_entries[index];
    if (entry.ready)
        return entry.size;
    return m_seed.documents[index].pdf.bulkBytes;
}

DocumentFiles::File DocumentFiles::newEdition(size_t index, const std::string& edition) {
    const File current = file(index);
    const std::filesystem::path target =
        m_folder / ("edition-" + std::to_string(++m_editions) + "-" + current.path.filename().string());
    writeEdition(current.path, target, edition);
    return {target, std::filesystem::file_size(target)};
}
