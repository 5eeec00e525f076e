#include "pdf_output.h"

#include "pdf_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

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

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes through a link at the name (to wherever it points, even
    // when nothing is there yet): the link is removed, and the file takes its name.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        throw PdfError(
            QStringLiteral("Cannot write %1: it is a symbolic link that cannot be removed").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PdfError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw PdfError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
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
