/*
 * Wraps a PdfDocument opened from a file or from bytes and runs each document call through
 * withPdfErrors. When the document was read from memory, the bytes are kept alongside it.
 * savePdfToBytes writes a QPDF straight into a QByteArray through a small Pipeline.
 */
#include "opened_pdf.h"

#include "pdf_error.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/Pipeline.hh>

// m_bytes is kept because openMemory was given only a pointer into the buffer; moving a QByteArray
// keeps its buffer in place, so that pointer stays valid.
OpenedPdf::OpenedPdf(QByteArray bytes, PdfDocument document)
    : m_bytes(std::move(bytes)), m_document(std::move(document)) {}

OpenedPdf OpenedPdf::readFile(const QString& path) {
    // Paths starting with ':' are Qt resources, read through QFile and opened from memory under
    // their file name.
    if (path.startsWith(QLatin1Char(':'))) {
        // A compiled-in resource is no file that stdio can open.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            throw PdfError(QStringLiteral("Cannot read %1: %2").arg(path, resource.errorString()));
        return fromBytes(resource.readAll(), QFileInfo(path).fileName());
    }
    return withPdfErrors([&] {
        // A file on disk is opened by its encoded local name, and no bytes are kept.
        return OpenedPdf(QByteArray(), PdfDocument::openFile(QFile::encodeName(path).toStdString()));
    });
}

OpenedPdf OpenedPdf::fromBytes(QByteArray bytes, const QString& name) {
    return withPdfErrors([&] {
        PdfDocument document =
            PdfDocument::openMemory(bytes.constData(), static_cast<size_t>(bytes.size()), name.toStdString());
        return OpenedPdf(std::move(bytes), std::move(document));
    });
}

int OpenedPdf::pageCount() {
    return withPdfErrors([&] { return m_document.pageCount(); });
}

QPDFPageObjectHelper OpenedPdf::page(int index) {
    return withPdfErrors([&] { return m_document.page(index); });
}

bool OpenedPdf::hasPage(int index) {
    return withPdfErrors([&] { return m_document.hasPage(index); });
}

int OpenedPdf::pageIndexOf(QPDFObjectHandle pageObject) {
    return withPdfErrors([&] { return m_document.pageIndexOf(std::move(pageObject)); });
}

namespace {

// Appends what QPDF writes to a QByteArray, without a buffer of its own in between.
class ByteArrayOutput : public Pipeline {
public:
    explicit ByteArrayOutput(QByteArray& bytes) : Pipeline("PDF bytes", nullptr), m_bytes(bytes) {}
    // Each write appends at once; with nothing buffered, finish has nothing left to do.
    void write(unsigned char const* data, size_t length) override {
        m_bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    }
    void finish() override {}

private:
    QByteArray& m_bytes;
};

} // namespace

QByteArray savePdfToBytes(QPDF& pdf) {
    return withPdfErrors([&] {
        QByteArray bytes;
        ByteArrayOutput output(bytes);
        savePdf(pdf, output);
        return bytes;
    });
}
