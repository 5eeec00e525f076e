/*
 * Writes output files through the atomic-file helpers, turning any failure into PdfError, and
 * picks unused timestamped names for new PDFs. writeTimestampedPdf takes each candidate number
 * from nextStamp, whose values only ever increase across calls and threads, and then writes the
 * bytes with writeFileAtomically.
 */
#include "pdf_output.h"

#include "atomic_file.h"
#include "pdf_document.h"
#include "pdf_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <qpdf/Pipeline.hh>

namespace {

// Each call gets a later stamp than the one before, even within one millisecond.
qint64 nextStamp() {
    // One counter shared by every thread. A failed compare_exchange_weak reloads `previous`, so
    // the loop retries against the latest stamp. Example: two calls in millisecond 1000 return
    // 1000, then 1001.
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

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    withPdfErrors([&] {
        writeFileAtomically(QFile::encodeName(path).toStdString(), bytes.constData(),
                            static_cast<size_t>(bytes.size()));
    });
}

void writePdfAtomically(const QString& path, QPDF& pdf) {
    withPdfErrors([&] {
        writeFileAtomically(QFile::encodeName(path).toStdString(),
                            [&pdf](Pipeline& output) { savePdf(pdf, output); });
    });
}

QString writeTimestampedPdf(const QString& folder, const QString& prefix, const QByteArray& bytes) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw PdfError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QDir dir(folder);
    QString path;
    // A taken name only moves the stamp on, so the loop ends at the first name that is free.
    do {
        path = dir.filePath(prefix + QString::number(nextStamp()) + QStringLiteral(".pdf"));
        // A link counts as taken, even one that points nowhere.
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    writeFileAtomically(path, bytes);
    return path;
}
