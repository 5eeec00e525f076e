#include "path_utils.h"

#include "utils/app_error.h"

#include <QDir>
#include <QStandardPaths>

QString appDocumentsDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw AppError::fromLayer(QStringLiteral("FileSystemException: the documents directory is unknown"));
    const QString folder = buildFilePath(documents, documentsFolderName);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError::fromLayer(QStringLiteral("FileSystemException: Creation failed, path = '%1'")
                                      .arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QCoro::Task<QString> getAppDocumentsDirectory() {
    co_return appDocumentsDirectory();
}

QString buildFilePath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
