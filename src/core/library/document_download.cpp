#include "document_download.h"

#include "library/document_files.h"
#include "library/path_utils.h"
#include "services/api_service.h"
#include "services/network_access.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/network_failure.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace DocumentDownload {
namespace {

int timeoutMs = 60000;

// The reply buffers at most this much before the network layer stops reading
// from the socket: memory stays flat however large the document.
constexpr qint64 replyBufferBytes = 4 * 1024 * 1024;

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Disconnects on every way out of the coroutine, so that no signal reaches
// the handlers after their frame is gone.
struct ScopedConnection {
    QMetaObject::Connection connection;
    ~ScopedConnection() { QObject::disconnect(connection); }
};

QString fileSystemError(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("FileSystemException: %1, path = '%2' (%3)")
        .arg(what, QDir::toNativeSeparators(path), reason);
}

QUrl checkedAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw AppError(QStringLiteral("Unsupported download URL"));
    return url;
}

} // namespace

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
    QTemporaryFile temporary(buildFilePath(folder, temporaryFilePrefix + QStringLiteral("XXXXXX")));
    if (!temporary.open())
        throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot create file"),
                                                  temporary.fileTemplate(), temporary.errorString()));

    observer->step = QStringLiteral("downloading");
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(NetworkAccess::manager()->get(request));
    reply->setReadBufferSize(replyBufferBytes);

    qint64 received = 0;
    QString writeError;
    const auto drain = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            reply->readAll(); // an error answer is not a document
            return;
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            if (!writeError.isEmpty())
                continue;
            if (temporary.write(chunk) != chunk.size()) {
                writeError = temporary.errorString();
                reply->abort();
                return;
            }
            received += chunk.size();
        }
        if (observer->progress) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            observer->progress(received, length.isValid() ? length.toLongLong() : -1);
        }
    };
    ScopedConnection readable{QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain)};
    co_await reply.get();
    if (writeError.isEmpty())
        drain();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!writeError.isEmpty())
        throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot write file"), path, writeError));
    if (status.isValid() && status.toInt() != 200)
        throw AppError(QStringLiteral("HTTP error during download: %1").arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        QString text = reply->errorString();
        if (reply->error() == QNetworkReply::OperationCanceledError)
            text = QStringLiteral("TimeoutException: no data from %1 within %2 seconds")
                       .arg(url.host())
                       .arg(timeoutMs / 1000.0);
        throw NetworkFailure(reply->error(), text);
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received)
        throw NetworkFailure(
            QNetworkReply::RemoteHostClosedError,
            QStringLiteral("Connection closed after %1 of %2 bytes").arg(received).arg(length.toLongLong()));
    Diagnostics::write(QStringLiteral("[Download] Downloaded bytes: %1").arg(received));

    observer->step = QStringLiteral("writing the file");
    if (!temporary.flush() || ::fsync(temporary.handle()) != 0)
        throw AppError::fromLayer(
            fileSystemError(QStringLiteral("Cannot write file"), path, temporary.errorString()));
    temporary.close();
    std::error_code renameError;
    std::filesystem::rename(QFile::encodeName(temporary.fileName()).toStdString(),
                            QFile::encodeName(path).toStdString(), renameError);
    if (renameError)
        throw AppError::fromLayer(fileSystemError(QStringLiteral("Cannot rename file"), path,
                                                  QString::fromStdString(renameError.message())));
    temporary.setAutoRemove(false); // it is the document now

    // Only version files the application wrote for this id; a user's own
    // "123-notes.txt" and another document's files stay.
    observer->step = QStringLiteral("removing older versions");
    for (const QString& entry : DocumentFiles::folderEntries(folder)) {
        if (entry == name || !DocumentFiles::isVersionFileOf(entry, id))
            continue;
        const QString old = buildFilePath(folder, entry);
        Diagnostics::write(QStringLiteral("[Download] Deleting old version file: ") + old);
        QFile file(old);
        if (!file.remove())
            Diagnostics::write(QStringLiteral("[Download][WARNING] Unable to delete old file %1: %2")
                                   .arg(old, file.errorString()));
    }

    observer->step = QStringLiteral("checking the written file");
    Diagnostics::write(QStringLiteral("[Download] File saved at: ") + path);
    Diagnostics::write(QStringLiteral("[Download] File exists after write: %1")
                           .arg(QFileInfo(path).isFile() ? "true" : "false"));
    QStringList contents;
    for (const QString& entry : DocumentFiles::folderEntries(folder))
        contents << buildFilePath(folder, entry);
    Diagnostics::write(
        QStringLiteral("[Download] Directory contents after write: [%1]").arg(contents.join(", ")));
    co_return path;
}

} // namespace DocumentDownload
