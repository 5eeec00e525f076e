#pragma once

#include "models/document.h"

#include <QString>

// How a document's versions are named in the documents folder and how a
// document is classified against it.
namespace DocumentFiles {

// 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hex digits.
QString hashString(const QString& text);

// True when the id can be one file-name component: not empty, not "." or
// "..", and without "/", "\" or NUL.
bool isSafeId(const QString& id);
// The message of the failure for an id that is not safe.
QString invalidIdMessage(const QString& id);

// id + "-" + hashString(updated_at) + ".pdf". The id must be safe (throws AppError otherwise).
QString expectedFileName(const Document& document);

// A file belongs to a document when its base name begins with the id and "-".
bool belongsTo(const QString& baseName, const QString& id);
// A version file the application itself wrote for the id: id-XXXXXXXX.pdf.
bool isVersionFileOf(const QString& baseName, const QString& id);

enum class State { Absent, OlderVersionOnly, Current };

// Classifies the document against the folder, with its console lines. An
// unsafe id is never on disk: no path is formed from it. The current file is
// looked up on disk every time; older versions are looked for in `listing`
// (the folder's entry names, sorted) when given, else in a fresh listing.
State classify(const QString& folder, const Document& document, const QStringList* listing = nullptr);

// The entries of the folder, one level, files and folders alike, hidden ones
// too, by name. Throws AppError with the file system's text when the folder
// cannot be listed.
QStringList folderEntries(const QString& folder);

// True for a regular file that is not a symbolic link.
bool isDocumentFile(const QString& path);

} // namespace DocumentFiles
