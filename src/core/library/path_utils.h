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

// What to do when the folder cannot be had.
enum class IfUnavailable {
    Throw,      // as getAppDocumentsDirectory
    ReturnPath, // its path all the same: the step that writes there later reports the failure
};

// The step getAppDocumentsDirectory runs, for code that cannot wait (a print
// screen handing the folder to its jobs, the command line): the same folder,
// created the same way.
QString appDocumentsDirectory(IfUnavailable ifUnavailable = IfUnavailable::Throw);

// folder + one separator + name.
QString buildFilePath(const QString& folder, const QString& name);
