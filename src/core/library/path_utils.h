#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The one folder that holds every file the application writes: "tavrel_docs"
// in the user's documents directory.
inline const QString documentsFolderName = QStringLiteral("tavrel_docs");

// The folder, created with its missing parents when it is not there (checked
// on every call, so a folder deleted while the application runs comes back).
// Throws AppError with the file system's text when it cannot be had.
QCoro::Task<QString> getAppDocumentsDirectory();

// The step getAppDocumentsDirectory runs, for code that cannot wait: the same
// folder, created and failing the same way.
QString appDocumentsDirectory();

// folder + one separator + name.
QString buildFilePath(const QString& folder, const QString& name);
