/*
 * Saves the last loaded document list as JSON in the application data folder, reads it back, and
 * filters it to documents whose files are in a given folder. The Later variants queue remember and
 * onDisk on one single-thread pool, so writes run in call order and a read queued after a write
 * sees its result; flush blocks until that queue is empty. remember writes through QSaveFile, so a
 * failed save leaves the previous file in place.
 */
#include "offline_shelf.h"

#include "library/document_files.h"
#include "library/path_utils.h"
#include "utils/diagnostics.h"
#include "utils/owned_thread_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace OfflineShelf {
namespace {

// One thread: the writes keep their order and a read waits behind them.
QThreadPool* shelfThread() {
    // A function-local static: made on first use and shared by every caller.
    static OwnedThreadPool thread(1);
    return thread.get();
}

} // namespace

void rememberLater(QList<Document> documents) {
    // The list is copied into the job: the screen may change its own meanwhile.
    auto write = [documents = std::move(documents)] { remember(documents); };
    // The future is dropped on purpose: nothing waits for a single write, and flush waits for all
    // of them.
    [[maybe_unused]] const QFuture<void> writing = QtConcurrent::run(shelfThread(), std::move(write));
}

void flush() {
    shelfThread()->waitForDone();
}

QCoro::Task<QList<Document>> onDiskLater(QString folder) {
    auto read = [folder] { return onDisk(folder); };
    QFuture<QList<Document>> reading = QtConcurrent::run(shelfThread(), read);
    // Suspends the coroutine instead of blocking its caller; the read starts only after the writes
    // queued before it.
    co_return co_await reading;
}

QString storagePath() {
    return buildFilePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                         QStringLiteral("offline_shelf.json"));
}

void remember(const QList<Document>& documents) {
    // size_bytes and description are not stored, so recall gives them back as 0 and empty, as
    // fromJson fills missing members.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Document& document : documents) {
        nlohmann::ordered_json entry;
        entry["id"] = document.id.toStdString();
        entry["title"] = document.title.toStdString();
        entry["created_at"] = document.created_at.toStdString();
        entry["updated_at"] = document.updated_at.toStdString();
        entry["image_url"] = document.image_url.toStdString();
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json shelf;
    shelf["documents"] = std::move(list);
    const QString path = storagePath();
    // The data folder may be missing on first run; if mkpath fails, the open below fails and is
    // reported.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(shelf.dump());
    // When any step fails, commit either is not reached or is the failing step, and QSaveFile
    // discards its temporary file, so the old list stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Diagnostics::write(
            QStringLiteral("[OfflineShelf][WARNING] Unable to save the document list to %1: %2")
                .arg(path, file.errorString()));
}

QList<Document> recall() {
    QList<Document> documents;
    QFile file(storagePath());
    // No file is the first-run case and is not reported.
    if (!file.exists())
        return documents;
    if (!file.open(QIODevice::ReadOnly)) {
        Diagnostics::write(QStringLiteral("[OfflineShelf][WARNING] Unable to read %1: %2")
                               .arg(file.fileName(), file.errorString()));
        return documents;
    }
    const nlohmann::ordered_json shelf =
        nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    if (!shelf.is_object() || !shelf.contains("documents") || !shelf["documents"].is_array()) {
        Diagnostics::write(QStringLiteral("[OfflineShelf][WARNING] Ignoring an unreadable list in ") +
                           file.fileName());
        return documents;
    }
    // Entries that are not objects are skipped one by one, so one bad entry does not drop the
    // rest.
    for (const auto& entry : shelf["documents"])
        if (entry.is_object())
            documents.append(Document::fromJson(entry));
    return documents;
}

QList<Document> onDisk(const QString& folder) {
    QList<Document> found;
    for (const Document& document : recall()) {
        // An id that fails isSafeId is skipped before any path is built from it.
        if (!DocumentFiles::isSafeId(document.id))
            continue;
        if (DocumentFiles::isDocumentFile(buildFilePath(folder, DocumentFiles::expectedFileName(document))))
            found.append(document);
    }
    return found;
}

} // namespace OfflineShelf
