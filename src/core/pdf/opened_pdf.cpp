#include "opened_pdf.h"

#include "optional_content.h"
#include "pdf_error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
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
        last_offset = m_position;
        size_t done = 0;
        while (done < length && m_position < m_size) {
            const qpdf_offset_t index = m_position / blockSize;
            const size_t within = static_cast<size_t>(m_position - index * blockSize);
            size_t count = 0;
            if (within == 0 && length - done >= blockSize && !cached(index)) {
                // Whole blocks that are not in memory go straight to the caller.
                count = readFromFile(m_position, buffer + done, (length - done) / blockSize * blockSize);
                if (count == 0)
                    break;
            } else {
                const Block& block = load(index);
                if (within >= block.bytes.size())
                    break;
                count = std::min(length - done, block.bytes.size() - within);
                std::memcpy(buffer + done, block.bytes.data() + within, count);
            }
            done += count;
            m_position += static_cast<qpdf_offset_t>(count);
        }
        if (done == 0 && length > 0) {
            m_position = std::max(m_position, m_size);
            last_offset = m_position;
        }
        return done;
    }

    void unreadCh(char) override {
        if (m_position > 0)
            --m_position;
    }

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
    static constexpr qpdf_offset_t blockSize = 8192;
    static constexpr size_t blockCount = 8;

    struct Block {
        qpdf_offset_t index = -1;
        unsigned long long used = 0;
        std::string bytes;
    };

    bool cached(qpdf_offset_t index) const {
        return std::any_of(m_blocks.begin(), m_blocks.end(),
                           [index](const Block& block) { return block.index == index; });
    }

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
        target->index = -1;
        target->bytes.resize(static_cast<size_t>(blockSize));
        target->bytes.resize(readFromFile(index * blockSize, target->bytes.data(), target->bytes.size()));
        target->index = index;
        target->used = ++m_clock;
        return *target;
    }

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

OpenedPdf::OpenedPdf(QByteArray bytes, std::unique_ptr<QPDF> qpdf)
    : m_bytes(std::move(bytes)), m_qpdf(std::move(qpdf)) {}

OpenedPdf::OpenedPdf(OpenedPdf&&) noexcept = default;
OpenedPdf& OpenedPdf::operator=(OpenedPdf&&) noexcept = default;

OpenedPdf::~OpenedPdf() {
    // QPDF still points into m_bytes: drop it first.
    m_tree.reset();
    m_allPages.clear();
    m_qpdf.reset();
}

OpenedPdf OpenedPdf::readFile(const QString& path) {
    // QPDF reads the parts it needs from the file itself: copying a few pages of
    // a large document then reads those pages, not the whole file.
    if (path.startsWith(QLatin1Char(':'))) {
        // A compiled-in resource is no file that stdio can open.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            throw PdfError(QStringLiteral("Cannot read %1: %2").arg(path, resource.errorString()));
        return fromBytes(resource.readAll(), QFileInfo(path).fileName());
    }
    if (QFileInfo(path).isDir())
        throw PdfError(QStringLiteral("Cannot read %1: it is a folder").arg(path));
    FilePointer file(std::fopen(QFile::encodeName(path).constData(), "rb"), &std::fclose);
    if (!file)
        throw PdfError(
            QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QString name = QFileInfo(path).fileName();
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        qpdf->processInputSource(std::make_shared<CachedFileInput>(name.toStdString(), std::move(file)));
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("%1 is not a readable PDF: %2").arg(name, QString::fromUtf8(e.what())));
    }
    return OpenedPdf(QByteArray(), std::move(qpdf));
}

OpenedPdf OpenedPdf::fromBytes(QByteArray bytes, const QString& name) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        const std::string description = name.toStdString();
        qpdf->processMemoryFile(description.c_str(), bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("%1 is not a readable PDF: %2").arg(name, QString::fromUtf8(e.what())));
    }
    return OpenedPdf(std::move(bytes), std::move(qpdf));
}

const std::vector<QPDFPageObjectHelper>& OpenedPdf::allPages() {
    if (!m_allPagesRead) {
        try {
            m_allPages = QPDFPageDocumentHelper(*m_qpdf).getAllPages();
        } catch (const std::exception& e) {
            throw PdfError(
                QStringLiteral("The PDF's pages cannot be read: %1").arg(QString::fromUtf8(e.what())));
        }
        m_allPagesRead = true;
    }
    return m_allPages;
}

PageTree& OpenedPdf::tree() {
    if (!m_tree)
        m_tree = std::make_unique<PageTree>(*m_qpdf);
    return *m_tree;
}

int OpenedPdf::pageCount() {
    if (!m_pageCount) {
        m_pageCount = withPdfErrors([&] { return tree().pageCount(); });
        if (!m_pageCount)
            m_pageCount = static_cast<int>(allPages().size());
    }
    return *m_pageCount;
}

std::optional<QPDFPageObjectHelper> OpenedPdf::pageFromTree(int index) {
    if (m_allPagesRead || index < 0)
        return std::nullopt;
    const std::optional<QPDFObjectHandle> found = withPdfErrors([&] { return tree().pageAt(index); });
    if (!found)
        return std::nullopt;
    return QPDFPageObjectHelper(*found);
}

QPDFPageObjectHelper OpenedPdf::page(int index) {
    if (std::optional<QPDFPageObjectHelper> found = pageFromTree(index))
        return *found;
    const int count = pageCount();
    if (count == 0)
        throw PdfError(QStringLiteral("The PDF has no pages"));
    if (index < 0 || index >= count)
        throw PdfError(QStringLiteral("Page %1 is out of range: the PDF has %2 page(s)")
                           .arg(static_cast<qint64>(index) + 1)
                           .arg(count));
    const auto& all = allPages();
    // The repaired list can be shorter than the tree declared.
    if (static_cast<size_t>(index) >= all.size())
        throw PdfError(QStringLiteral("Page %1 is out of range: the PDF has %2 page(s)")
                           .arg(static_cast<qint64>(index) + 1)
                           .arg(all.size()));
    return all[static_cast<size_t>(index)];
}

bool OpenedPdf::hasPage(int index) {
    if (index < 0)
        return false;
    if (pageFromTree(index))
        return true;
    // As page() goes on: the count, then QPDF's repaired list.
    return index < pageCount() && static_cast<size_t>(index) < allPages().size();
}

int OpenedPdf::pageIndexOf(QPDFObjectHandle pageObject) {
    return withPdfErrors([&] {
        if (!pageObject.isIndirect())
            return -1;
        if (!m_allPagesRead) {
            if (const std::optional<int> index = tree().indexOf(pageObject); index && *index < pageCount())
                return *index;
        }
        // Our own index of the page list: QPDF::findPage flattens the page tree
        // again and recurses without end on some damaged trees.
        if (m_pageIndexes.empty()) {
            const auto& all = allPages();
            for (size_t i = 0; i < all.size(); ++i)
                m_pageIndexes.emplace(all[i].getObjectHandle().getObjGen(), static_cast<int>(i));
        }
        const auto found = m_pageIndexes.find(pageObject.getObjGen());
        return found == m_pageIndexes.end() ? -1 : found->second;
    });
}

std::unique_ptr<QPDF> newEmptyPdf() {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->emptyPDF();
    return pdf;
}

void savePdf(QPDF& pdf, Pipeline& output) {
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // The same document always gives the same bytes: the file ID comes from the content, not the clock.
        writer.setDeterministicID(true);
        if (pdf.getRoot().hasKey("/OCProperties"))
            writer.setMinimumPDFVersion(optionalContentPdfVersion);
        writer.write();
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The PDF cannot be written: %1").arg(QString::fromUtf8(e.what())));
    }
}

namespace {

// Appends what QPDF writes to a QByteArray, without a buffer of its own in between.
class ByteArrayOutput : public Pipeline {
public:
    explicit ByteArrayOutput(QByteArray& bytes) : Pipeline("PDF bytes", nullptr), m_bytes(bytes) {}
    void write(unsigned char const* data, size_t length) override {
        m_bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    }
    void finish() override {}

private:
    QByteArray& m_bytes;
};

} // namespace

QByteArray savePdfToBytes(QPDF& pdf) {
    QByteArray bytes;
    ByteArrayOutput output(bytes);
    savePdf(pdf, output);
    return bytes;
}
