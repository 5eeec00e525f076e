#include "pdf_output.h"

#include "opened_pdf.h"
#include "pdf_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <vector>

#include <qpdf/Pipeline.hh>

namespace {

// Each call gets a later stamp than the one before, even within one millisecond.
qint64 nextStamp() {
    static std::atomic<qint64> last{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 previous = last.load();
    qint64 stamp;
    do {
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

} // namespace

namespace {

// QSaveFile on `path`, open for writing. QSaveFile writes through a link at
// the name (to wherever it points, even when nothing is there yet): the link
// is removed, and the file takes its name.
void openForSaving(QSaveFile& file, const QString& path) {
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        throw PdfError(
            QStringLiteral("Cannot write %1: it is a symbolic link that cannot be removed").arg(path));
    file.setFileName(path);
    // Unbuffered: the bytes come in one piece or through FileOutput's buffer,
    // and a second buffer in QFileDevice would only copy them again.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw PdfError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void commit(QSaveFile& file, const QString& path) {
    if (!file.commit())
        throw PdfError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// Gathers what QPDF writes (many pieces of a few bytes each) and passes it on
// to the file in large writes; the first failure ends the writing.
class FileOutput : public Pipeline {
public:
    FileOutput(QSaveFile& file, const QString& path)
        : Pipeline("PDF file", nullptr), m_file(file), m_path(path) {
        m_buffer.reserve(capacity);
    }
    void write(unsigned char const* data, size_t length) override {
        if (m_buffer.size() + length > capacity) {
            flush();
            if (length >= capacity) {
                writeToFile(reinterpret_cast<const char*>(data), length);
                return;
            }
        }
        m_buffer.insert(m_buffer.end(), data, data + length);
    }
    void finish() override { flush(); }
    void flush() {
        writeToFile(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr size_t capacity = 64 * 1024;

    void writeToFile(const char* data, size_t length) {
        if (length > 0 && m_file.write(data, static_cast<qint64>(length)) != static_cast<qint64>(length))
            throw PdfError(QStringLiteral("Cannot write %1: %2").arg(m_path, m_file.errorString()));
    }

    QSaveFile& m_file;
    const QString& m_path;
    std::vector<char> m_buffer;
};

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file;
    openForSaving(file, path);
    if (file.write(bytes) != bytes.size())
        throw PdfError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    commit(file, path);
}

void writePdfAtomically(const QString& path, QPDF& pdf) {
    QSaveFile file;
    openForSaving(file, path);
    FileOutput output(file, path);
    savePdf(pdf, output);
    output.flush(); // whether or not QPDF finished the pipeline
    commit(file, path);
}

QString writeTimestampedPdf(const QString& folder, const QString& prefix, const QByteArray& bytes) {
    if (!QDir().mkpath(folder))
        throw PdfError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QDir dir(folder);
    QString path;
    do {
        path = dir.filePath(prefix + QString::number(nextStamp()) + QStringLiteral(".pdf"));
        // A link counts as taken, even one that points nowhere.
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    writeFileAtomically(path, bytes);
    return path;
}
