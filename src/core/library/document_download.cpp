#include "document_download.h"

#include "library/document_files.h"
#include "library/http_download.h"
#include "library/path_utils.h"
#include "services/api_service.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/network_failure.h"
#include "utils/owned_thread_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace DocumentDownload {
namespace {

int timeoutMs = 60000;

// File work on threads of its own: Qt's raster engine paints large areas of
// the window with the global pool's threads, which must never wait behind a
// disk flush. The pool dies with the application.
QThreadPool* fileThreads() {
    static OwnedThreadPool threads;
    return threads.get();
}

QString fileSystemError(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("FileSystemException: %1, path = '%2' (%3)")
        .arg(what, QDir::toNativeSeparators(path), reason);
}

QUrl checkedAddress(const QString& text) {
    // Tolerant: a space or a stray "%" in an address the shop gave is encoded,
    // as browsers do, instead of refusing the whole address.
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw AppError(QStringLiteral("Unsupported download URL"));
    return url;
}

qint64 ceiling = qint64(8) << 30;

// The most the body may hold: the announced size with a generous margin (a
// shop's figure may lag behind its file), else the ceiling.
qint64 bodyLimit(qint64 declared) {
    if (declared <= 0)
        return ceiling;
    return std::min(ceiling, declared + declared / 4 + (qint64(16) << 20));
}

// A new hidden file in the folder, created by open() with O_EXCL: the user's
// umask applies (QTemporaryFile makes 0600), and a link already at the name,
// even a dangling one, is never followed.
std::unique_ptr<QFile> createTemporary(const QString& folder) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto file = std::make_unique<QFile>(buildFilePath(
            folder, temporaryFilePrefix + QString::number(QRandomGenerator::system()->generate64(), 36)));
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return file;
        const QFileInfo taken(file->fileName());
        if (!taken.exists() && !taken.isSymLink()) // not a clash: the folder refuses the file
            throw AppError::fromLayer(
                fileSystemError(QStringLiteral("Cannot create file"), file->fileName(), file->errorString()));
    }
    throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot create file"), folder,
                                              QStringLiteral("no free temporary name")));
}

// Removes the temporary file unless it became the document.
struct TemporaryGuard {
    QFile* file;
    bool keep = false;
    ~TemporaryGuard() {
        if (keep)
            return;
        file->close();
        QFile::remove(file->fileName());
    }
};

} // namespace

void setBodyCeiling(qint64 bytes) {
    ceiling = bytes;
}

int inactivityTimeoutMs() {
    return timeoutMs;
}

void setInactivityTimeoutMs(int milliseconds) {
    timeoutMs = milliseconds;
}

QString addressForConsole(const QString& address) {
    const QUrl url(address);
    if (!url.isValid()) {
        // Cut by hand what a parser could not take apart.
        const qsizetype cut = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        return cut < 0 ? address : address.left(cut);
    }
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QCoro::Task<QString> run(Document document, std::shared_ptr<Observer> observer) {
    const QString id = document.id;
    // Nothing is asked or written for an id that is not one safe file-name component.
    if (!DocumentFiles::isSafeId(id))
        throw AppError(DocumentFiles::invalidIdMessage(id));

    observer->step = QStringLiteral("requesting the download details");
    const DocumentDetails details = co_await ApiService::getDocumentDetails(id);

    observer->step = QStringLiteral("obtaining the documents folder");
    const QString folder = co_await getAppDocumentsDirectory();

    const QString address = details.download_url;
    Diagnostics::write(QStringLiteral("[Download] Details obtained: id=%1, url=%2")
                           .arg(details.id, addressForConsole(address)));
    observer->step = QStringLiteral("checking the download address");
    if (address.isEmpty())
        throw AppError(QStringLiteral("Missing download URL"));
    const QUrl url = checkedAddress(address);

    const QString name = DocumentFiles::expectedFileName(document);
    const QString path = buildFilePath(folder, name);

    observer->step = QStringLiteral("creating the temporary file");
    const std::unique_ptr<QFile> temporary = createTemporary(folder);
    TemporaryGuard guard{temporary.get()};

    observer->step = QStringLiteral("downloading");
    const qint64 limit = bodyLimit(document.size_bytes);
    auto progress = std::make_shared<HttpDownload::Progress>();
    // The transfer runs on a worker; the screen hears of it a few times a second.
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [observer, progress] {
        if (observer->progress && progress->received.load() > 0)
            observer->progress(progress->received.load(), progress->total.load());
    });
    ticker.start();
    const HttpDownload::Result fetched =
        co_await HttpDownload::fetch(url.toEncoded(), temporary->handle(), progress, timeoutMs / 1000, limit);
    ticker.stop();

    if (fetched.writeFailed)
        throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot write file"), path, fetched.error));
    if (fetched.status != 0 && fetched.status != 200)
        throw AppError(QStringLiteral("HTTP error during download: %1").arg(fetched.status));
    if (fetched.tooLarge)
        throw AppError(QStringLiteral("Download larger than expected: more than %1 bytes").arg(limit));
    if (!fetched.complete || fetched.status == 0) {
        if (fetched.timedOut)
            throw NetworkFailure(QNetworkReply::TimeoutError,
                                 QStringLiteral("TimeoutException: no data from %1 within %2 seconds")
                                     .arg(url.host())
                                     .arg(timeoutMs / 1000.0));
        throw NetworkFailure(QNetworkReply::UnknownNetworkError, fetched.error);
    }
    const qint64 received = fetched.written;
    if (observer->progress)
        observer->progress(received, progress->total.load());
    Diagnostics::write(QStringLiteral("[Download] Downloaded bytes: %1").arg(received));

    observer->step = QStringLiteral("writing the file");
    if (!temporary->flush())
        throw AppError::fromLayer(
            fileSystemError(QStringLiteral("Cannot write file"), path, temporary->errorString()));
    // Flushing hundreds of megabytes to the disk takes long: on a worker, with a
    // descriptor of its own that stays valid whatever happens to this one.
    const int syncDescriptor = ::dup(temporary->handle());
    if (syncDescriptor < 0)
        throw AppError::fromLayer(
            fileSystemError(QStringLiteral("Cannot write file"), path, qt_error_string(errno)));
    // Bound to locals before co_await: g++ 12 miscompiles a lambda in the awaited expression.
    auto sync = [syncDescriptor] {
        const int error = ::fsync(syncDescriptor) == 0 ? 0 : errno;
        ::close(syncDescriptor);
        return error;
    };
    QFuture<int> syncing = QtConcurrent::run(fileThreads(), sync);
    const int syncError = co_await syncing;
    if (syncError != 0)
        throw AppError::fromLayer(
            fileSystemError(QStringLiteral("Cannot write file"), path, qt_error_string(syncError)));
    temporary->close();

    // Listed before the rename: a folder that cannot be listed fails the
    // download while the folder is still as it was.
    observer->step = QStringLiteral("listing the documents folder");
    const QStringList entries = DocumentFiles::folderEntries(folder);

    observer->step = QStringLiteral("renaming the file into place");
    std::error_code renameError;
    // rename() replaces a link at the name itself, never what it points to.
    std::filesystem::rename(QFile::encodeName(temporary->fileName()).toStdString(),
                            QFile::encodeName(path).toStdString(), renameError);
    if (renameError)
        throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot rename file"), path,
                                                  QString::fromStdString(renameError.message())));
    guard.keep = true; // it is the document now

    // Only version files the application wrote for this id; a user's own
    // "123-notes.txt" and another document's files stay.
    observer->step = QStringLiteral("removing older versions");
    for (const QString& entry : entries) {
        if (entry == name || !DocumentFiles::isVersionFileOf(entry, id))
            continue;
        const QString old = buildFilePath(folder, entry);
        Diagnostics::write(QStringLiteral("[Download] Deleting old version file: ") + old);
        // Freeing a large file takes the file system a while: on a worker.
        auto remove = [old] {
            QFile file(old);
            return file.remove() ? QString() : file.errorString();
        };
        QFuture<QString> removing = QtConcurrent::run(fileThreads(), remove);
        const QString failure = co_await removing;
        if (!failure.isNull())
            Diagnostics::write(
                QStringLiteral("[Download][WARNING] Unable to delete old file %1: %2").arg(old, failure));
    }

    observer->step = QStringLiteral("checking the written file");
    Diagnostics::write(QStringLiteral("[Download] File saved at: ") + path);
    Diagnostics::write(QStringLiteral("[Download] File exists after write: %1")
                           .arg(DocumentFiles::isDocumentFile(path) ? "true" : "false"));
    QStringList contents;
    for (const QString& entry : DocumentFiles::folderEntries(folder))
        contents << buildFilePath(folder, entry);
    Diagnostics::write(
        QStringLiteral("[Download] Directory contents after write: [%1]").arg(contents.join(", ")));
    co_return path;
}

} // namespace DocumentDownload
