/*
 * Opens PDFs with QPDF, from a file through a cache of blocks or from memory, and answers page
 * questions for the rest of the program. PdfDocument asks PageTree first, which reads one path of
 * the page tree, and falls back to QPDF's full and repaired page list, read once and kept; once
 * that list has been read, page lookups use only the list. Errors from QPDF reach callers as
 * PdfFailure. savePdf writes a document whose file ID depends on its content alone.
 */
#include "pdf_document.h"

#include "optional_content.h"
#include "pdf_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace {

using FilePointer = std::unique_ptr<FILE, int (*)(FILE*)>;

// A file read by QPDF through blocks kept in memory. QPDF seeks before nearly
// every read (each cross-reference entry, each object, each 128 bytes the
// tokenizer takes): through stdio each of those is a system call and a refill
// of its buffer. Here a seek only moves a position, and the file is read only
// for a block that is not in memory, or straight into QPDF's buffer for a long
// read. Behaves as QPDF's own FileInputSource.
class CachedFileInput : public InputSource {
public:
    // The FILE is owned by m_owned; m_file is the same pointer for the calls below. setvbuf must
    // come before any other operation on the stream, so it is done first.
    CachedFileInput(std::string name, FilePointer file) : m_name(std::move(name)), m_owned(std::move(file)) {
        m_file = m_owned.get();
        std::setvbuf(m_file, nullptr, _IONBF, 0); // the blocks are the buffer
        QUtil::os_wrapper("seek to the end of " + m_name, QUtil::seek(m_file, 0, SEEK_END));
        m_size = QUtil::tell(m_file);
        if (m_size < 0)
            throw QPDFSystemError("tell in " + m_name, errno);
    }

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_position; }
    void rewind() override { m_position = 0; }

    // Example: at position 10, a SEEK_CUR of -11 throws, while a SEEK_END of +5 moves past the
    // end, where reads then return nothing.
    void seek(qpdf_offset_t offset, int whence) override {
        qpdf_offset_t base = 0;
        if (whence == SEEK_CUR)
            base = m_position;
        else if (whence == SEEK_END)
            base = m_size;
        else if (whence != SEEK_SET)
            throw QPDFSystemError("seek in " + m_name, EINVAL);
        // As fseek: past the end is allowed, before the start is not.
        if (offset < -base)
            throw QPDFSystemError("seek to " + m_name + ", offset " + std::to_string(offset) + " (" +
                                      std::to_string(whence) + ")",
                                  EINVAL);
        m_position = base + offset;
    }

    size_t read(char* buffer, size_t length) override {
        // last_offset is InputSource's record of where the latest read began.
        last_offset = m_position;
        size_t done = 0;
        while (done < length && m_position < m_size) {
            const qpdf_offset_t index = m_position / blockSize;
            const size_t within = static_cast<size_t>(m_position - index * blockSize);
            size_t count = 0;
            // Example: at 16384 asking 20000 bytes with block 2 not cached, 16384 bytes are read
            // straight into the buffer, and the last 3616 come through block 4.
            if (within == 0 && length - done >= blockSize && !cached(index)) {
                // Whole blocks that are not in memory go straight to the caller.
                count = readFromFile(m_position, buffer + done, (length - done) / blockSize * blockSize);
                if (count == 0)
                    break;
            } else {
                const Block& block = load(index);
                // A position inside the short last block but past its bytes is the end of the
                // file.
                if (within >= block.bytes.size())
                    break;
                count = std::min(length - done, block.bytes.size() - within);
                std::memcpy(buffer + done, block.bytes.data() + within, count);
            }
            done += count;
            m_position += static_cast<qpdf_offset_t>(count);
        }
        // A read that returns nothing leaves the position at the end of the file at least.
        if (done == 0 && length > 0) {
            m_position = std::max(m_position, m_size);
            last_offset = m_position;
        }
        return done;
    }

    // Moves back one byte, never below 0; the character is not stored, as the bytes are still in
    // the file.
    void unreadCh(char) override {
        if (m_position > 0)
            --m_position;
    }

    // Finds the first CR or LF from the position, returns its offset and skips the whole run of CR
    // and LF, which may span blocks. Example: "abc\r\nxyz" from 0 returns 3 and leaves the
    // position at 5. Without an end of line it moves to the end and returns that.
    qpdf_offset_t findAndSkipNextEOL() override {
        qpdf_offset_t result = m_size;
        bool found = false;
        while (m_position < m_size) {
            const Block& block = load(m_position / blockSize);
            const size_t within = static_cast<size_t>(m_position % blockSize);
            if (within >= block.bytes.size())
                break;
            const char* begin = block.bytes.data() + within;
            const char* end = block.bytes.data() + block.bytes.size();
            if (!found) {
                const char* eol = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
                m_position += eol - begin;
                if (eol == end)
                    continue;
                found = true;
                result = m_position;
                begin = eol;
            }
            const char* after = std::find_if(begin, end, [](char c) { return c != '\r' && c != '\n'; });
            m_position += after - begin;
            if (after != end)
                break;
        }
        if (!found)
            m_position = std::max(m_position, m_size);
        last_offset = m_position;
        return found ? result : m_position;
    }

private:
    // Eight blocks of 8 KiB: 64 KiB kept in memory.
    static constexpr qpdf_offset_t blockSize = 8192;
    static constexpr size_t blockCount = 8;

    // index -1 marks a block holding nothing; used is the clock value of its latest use, the
    // lowest being the first replaced.
    struct Block {
        qpdf_offset_t index = -1;
        unsigned long long used = 0;
        std::string bytes;
    };

    bool cached(qpdf_offset_t index) const {
        return std::any_of(m_blocks.begin(), m_blocks.end(),
                           [index](const Block& block) { return block.index == index; });
    }

    // A hit only refreshes the block's use. A miss takes the least recently used block; blocks
    // never used have 0 and are filled first.
    const Block& load(qpdf_offset_t index) {
        Block* target = &m_blocks[0];
        for (Block& block : m_blocks) {
            if (block.index == index) {
                block.used = ++m_clock;
                return block;
            }
            if (block.used < target->used)
                target = &block;
        }
        // The block is marked empty before reading, so a read that throws leaves no block claiming
        // bytes it does not hold.
        target->index = -1;
        target->bytes.resize(static_cast<size_t>(blockSize));
        // At the end of the file the block keeps only the bytes read, so it may be shorter than
        // blockSize.
        target->bytes.resize(readFromFile(index * blockSize, target->bytes.data(), target->bytes.size()));
        target->index = index;
        target->used = ++m_clock;
        return *target;
    }

    // Seeks each time, as block loads and direct reads go to unrelated offsets. Zero bytes at the
    // end of the file is returned as 0; only a stream error throws.
    size_t readFromFile(qpdf_offset_t offset, char* buffer, size_t length) {
        QUtil::os_wrapper("seek to " + m_name + ", offset " + std::to_string(offset),
                          QUtil::seek(m_file, offset, SEEK_SET));
        const size_t count = std::fread(buffer, 1, length, m_file);
        if (count == 0 && std::ferror(m_file))
            throw QPDFExc(qpdf_e_system, m_name, "", offset, "read " + std::to_string(length) + " bytes");
        return count;
    }

    std::string m_name;
    FilePointer m_owned;
    FILE* m_file = nullptr;
    qpdf_offset_t m_size = 0;
    qpdf_offset_t m_position = 0;
    unsigned long long m_clock = 0;
    std::array<Block, blockCount> m_blocks;
};

} // namespace

namespace {

// Example: "docs/a.pdf" gives "a.pdf"; a path without '/' is returned whole.
std::string lastPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<QPDF> newQuietPdf() {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    return qpdf;
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<QPDF> qpdf) : m_qpdf(std::move(qpdf)) {}

PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;

// The page tree holds a reference to the QPDF object and the page helpers hold its objects, so
// both go before it.
PdfDocument::~PdfDocument() {
    // What points into the document goes first.
    m_tree.reset();
    m_allPages.clear();
    m_qpdf.reset();
}

PdfDocument PdfDocument::openFile(const std::string& path) {
    // QPDF reads the parts it needs from the file itself: copying a few pages of
    // a large document then reads those pages, not the whole file.
    struct stat status {};
    // A folder gets its own message here rather than whatever reading it through QPDF would
    // report.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw PdfFailure("Cannot read " + path + ": it is a folder");
    FilePointer file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw PdfFailure("Cannot read " + path + ": " + std::strerror(errno));
    const std::string name = lastPart(path);
    auto qpdf = newQuietPdf();
    try {
        qpdf->processInputSource(std::make_shared<CachedFileInput>(name, std::move(file)));
    } catch (const std::exception& e) {
        // Errors name the file, not its full path.
        throw PdfFailure(name + " is not a readable PDF: " + e.what());
    }
    return PdfDocument(std::move(qpdf));
}

PdfDocument PdfDocument::openMemory(const char* data, std::size_t size, const std::string& name) {
    auto qpdf = newQuietPdf();
    try {
        qpdf->processMemoryFile(name.c_str(), data, size);
    } catch (const std::exception& e) {
        throw PdfFailure(name + " is not a readable PDF: " + e.what());
    }
    return PdfDocument(std::move(qpdf));
}

const std::vector<QPDFPageObjectHelper>& PdfDocument::allPages() {
    // An exception leaves m_allPagesRead false, so the next call tries again.
    if (!m_allPagesRead) {
        try {
            m_allPages = QPDFPageDocumentHelper(*m_qpdf).getAllPages();
        } catch (const std::exception& e) {
            throw PdfFailure(std::string("The PDF's pages cannot be read: ") + e.what());
        }
        m_allPagesRead = true;
    }
    return m_allPages;
}

PageTree& PdfDocument::tree() {
    if (!m_tree)
        m_tree = std::make_unique<PageTree>(*m_qpdf);
    return *m_tree;
}

// Kept after the first call: the tree's count when it has one, else the length of QPDF's repaired
// list.
int PdfDocument::pageCount() {
    if (!m_pageCount) {
        m_pageCount = withPdfFailures([&] { return tree().pageCount(); });
        if (!m_pageCount)
            m_pageCount = static_cast<int>(allPages().size());
    }
    return *m_pageCount;
}

std::optional<QPDFPageObjectHelper> PdfDocument::pageFromTree(int index) {
    // Once the full list has been read, it alone answers, so tree and list are not mixed.
    if (m_allPagesRead || index < 0)
        return std::nullopt;
    const std::optional<QPDFObjectHandle> found = withPdfFailures([&] { return tree().pageAt(index); });
    if (!found)
        return std::nullopt;
    return QPDFPageObjectHelper(*found);
}

QPDFPageObjectHelper PdfDocument::page(int index) {
    if (std::optional<QPDFPageObjectHelper> found = pageFromTree(index))
        return *found;
    const int count = pageCount();
    if (count == 0)
        throw PdfFailure("The PDF has no pages");
    const auto outOfRange = [index](std::size_t pages) {
        // Example: with 10 pages, index 10 reports "Page 11 is out of range: the PDF has 10
        // page(s)".
        return PdfFailure("Page " + std::to_string(static_cast<long long>(index) + 1) +
                          " is out of range: the PDF has " + std::to_string(pages) + " page(s)");
    };
    if (index < 0 || index >= count)
        throw outOfRange(static_cast<std::size_t>(count));
    const auto& all = allPages();
    // The repaired list can be shorter than the tree declared.
    if (static_cast<std::size_t>(index) >= all.size())
        throw outOfRange(all.size());
    return all[static_cast<std::size_t>(index)];
}

// Checks in the same order as page(): the tree, then the count, then the repaired list.
bool PdfDocument::hasPage(int index) {
    if (index < 0)
        return false;
    if (pageFromTree(index))
        return true;
    // As page() goes on: the count, then QPDF's repaired list.
    return index < pageCount() && static_cast<std::size_t>(index) < allPages().size();
}

int PdfDocument::pageIndexOf(QPDFObjectHandle pageObject) {
    return withPdfFailures([&] {
        // A direct object cannot be a page of the tree.
        if (!pageObject.isIndirect())
            return -1;
        if (!m_allPagesRead) {
            // The tree's answer is taken only when it falls below the page count.
            if (const std::optional<int> index = tree().indexOf(pageObject); index && *index < pageCount())
                return *index;
        }
        // Our own index of the page list: QPDF::findPage flattens the page tree
        // again and recurses without end on some damaged trees.
        if (m_pageIndexes.empty()) {
            // Built once, keyed by object number and generation; a page missing from the list
            // gives -1.
            const auto& all = allPages();
            for (std::size_t i = 0; i < all.size(); ++i)
                m_pageIndexes.emplace(all[i].getObjectHandle().getObjGen(), static_cast<int>(i));
        }
        const auto found = m_pageIndexes.find(pageObject.getObjGen());
        return found == m_pageIndexes.end() ? -1 : found->second;
    });
}

std::unique_ptr<QPDF> newEmptyPdf() {
    auto pdf = newQuietPdf();
    pdf->emptyPDF();
    return pdf;
}

void savePdf(QPDF& pdf, Pipeline& output) {
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // The same document always gives the same bytes: the file ID comes from the content, not the clock.
        writer.setDeterministicID(true);
        // Optional content needs a higher PDF version, so the minimum is raised only when the root
        // has /OCProperties.
        if (pdf.getRoot().hasKey("/OCProperties"))
            writer.setMinimumPDFVersion(optionalContentPdfVersion);
        writer.write();
    } catch (const PdfFailure&) {
        // A PdfFailure passes through unchanged; any other exception is wrapped with a message
        // about writing.
        throw;
    } catch (const std::exception& e) {
        throw PdfFailure(std::string("The PDF cannot be written: ") + e.what());
    }
}
