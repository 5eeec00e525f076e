#include "opened_pdf.h"

#include "optional_content.h"
#include "pdf_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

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
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throw PdfError(
            QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QString name = QFileInfo(path).fileName();
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        qpdf->processFile(name.toStdString().c_str(), file, true); // QPDF closes the file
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
