/*
 * Finds the application's folder in the user's documents directory, creates it on demand, and
 * deletes leftover partial downloads in it once per folder per run. appDocumentsDirectory does the
 * work and either throws AppError or, in ReturnPath mode, catches it and returns the path anyway;
 * getAppDocumentsDirectory wraps the throwing form in a coroutine.
 */
#include "path_utils.h"

#include "utils/app_error.h"
#include "utils/diagnostics.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

// A partial download left by a crash or a quit keeps its hidden temporary
// name. No download of this run can have started before the folder's first
// use, so every such file then is stale.
void removeStaleDownloads(const QString& folder) {
    // Static, so the set of cleaned folders lasts across calls; the mutex lets calls from several
    // threads share it.
    static QMutex mutex;
    static QSet<QString> cleaned;
    {
        QMutexLocker lock(&mutex);
        if (cleaned.contains(folder))
            return;
        // Marked before the scan, so a second call returns at once and a scan that failed is not
        // tried again.
        cleaned.insert(folder);
    }
    const std::string prefix = ".incoming.";
    std::error_code error;
    // The error_code forms never throw; an unreadable folder ends the loop before its first entry.
    std::filesystem::directory_iterator entry(QFile::encodeName(folder).toStdString(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().native();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A link is removed itself, never what it points to; a folder is not ours.
        std::error_code statusError;
        // A link to a folder passes (is_directory follows the link, is_symlink is true) and the
        // link is removed; a failed check reads as false, so the entry goes on to removal.
        if (entry->is_directory(statusError) && !entry->is_symlink(statusError))
            continue;
        std::error_code removeError;
        // remove returns false with no error when the entry is already gone, and then nothing is
        // logged.
        if (std::filesystem::remove(entry->path(), removeError))
            Diagnostics::write(QStringLiteral("[Download] Removed an unfinished download: ") +
                               QFile::decodeName(entry->path().c_str()));
        else if (removeError)
            Diagnostics::write(QStringLiteral("[Download][WARNING] Unable to delete old file %1: %2")
                                   .arg(QFile::decodeName(entry->path().c_str()),
                                        QString::fromStdString(removeError.message())));
    }
}

} // namespace

QString appDocumentsDirectory(IfUnavailable ifUnavailable) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = buildFilePath(documents, documentsFolderName);
    if (ifUnavailable == IfUnavailable::ReturnPath) {
        try {
            // ReturnPath runs the throwing form once and turns an AppError into the bare path, so
            // both modes create and clean the folder the same way.
            return appDocumentsDirectory(IfUnavailable::Throw);
        } catch (const AppError&) {
            return folder;
        }
    }
    // Without this check folder would be the relative name "tavrel_docs", since buildFilePath
    // returns the name alone for an empty folder.
    if (documents.isEmpty())
        throw AppError::fromLayer(QStringLiteral("FileSystemException: the documents directory is unknown"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError::fromLayer(QStringLiteral("FileSystemException: Creation failed, path = '%1'")
                                      .arg(QDir::toNativeSeparators(folder)));
    removeStaleDownloads(folder);
    return folder;
}

QCoro::Task<QString> getAppDocumentsDirectory() {
    co_return appDocumentsDirectory();
}

QString buildFilePath(const QString& folder, const QString& name) {
    // ("", "a") gives "a"; ("/d/", "a") gives "/d/a"; ("/d", "a") gives "/d/a".
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
