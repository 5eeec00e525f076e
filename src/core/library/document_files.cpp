/*
 * Names each document's version files in the documents folder and sorts a document into absent,
 * older version only, or current. A file name joins the id, a dash and an 8-digit hash of
 * updated_at, so a new updated_at gives a new name while every name still begins with the id and a
 * dash. classify checks the expected name on disk first, then looks for any entry with the id's
 * prefix, either in a sorted listing from folderEntries or by reading the directory itself.
 */
#include "document_files.h"

#include "library/path_utils.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"

#include <QDir>
#include <QFile>

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace DocumentFiles {

QString hashString(const QString& text) {
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u; // modulo 2^32 by unsigned wrap-around
    }
    // Zero-padded to 8 lower-case hex digits, which is the form isVersionFileOf accepts: a small
    // hash such as 0x1f still gives 0000001f.
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

bool isSafeId(const QString& id) {
    // Checked before any path is built from the id; "." and ".." are rejected only as whole ids,
    // so "a.b" or "..x" pass.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    for (const QChar c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    return true;
}

QString invalidIdMessage(const QString& id) {
    QString shown = id;
    // A NUL is shown as the two characters \0 so the message stays readable.
    shown.replace(QChar(0), QStringLiteral("\\0"));
    return QStringLiteral("Invalid document id: \"%1\"").arg(shown);
}

QString expectedFileName(const Document& document) {
    if (!isSafeId(document.id))
        throw AppError(invalidIdMessage(document.id));
    return document.id + QLatin1Char('-') + hashString(document.updated_at) + QStringLiteral(".pdf");
}

bool belongsTo(const QString& baseName, const QString& id) {
    // The character right after the id must be the dash: for id "ab", "ab-1.pdf" belongs but
    // "abc-1.pdf" does not, since position 2 holds c.
    return baseName.size() > id.size() && baseName.startsWith(id) &&
           baseName.at(id.size()) == QLatin1Char('-');
}

bool isVersionFileOf(const QString& baseName, const QString& id) {
    // id + "-" + 8 hex + ".pdf": the length pins the id, so no two ids can own one name.
    if (baseName.size() != id.size() + 13 || !belongsTo(baseName, id) ||
        !baseName.endsWith(QLatin1String(".pdf")))
        return false;
    // With id "abc" the name must be 16 characters long, e.g. "abc-0123abcd.pdf"; positions 4 to
    // 11 are the hash, and an upper-case hex digit fails.
    for (qsizetype i = id.size() + 1; i < id.size() + 9; ++i) {
        const char16_t c = baseName.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QStringList folderEntries(const QString& folder) {
    // Read with the error kept: QDir gives an empty list for a folder it cannot read.
    QStringList names;
    std::error_code error;
    // A failure opening the folder or moving to the next entry ends the loop with the error kept,
    // so a partial listing is never returned.
    std::filesystem::directory_iterator entry(QFile::encodeName(folder).toStdString(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        names << QFile::decodeName(entry->path().filename().c_str());
    if (error)
        throw AppError::fromLayer(
            QStringLiteral("FileSystemException: Directory listing failed, path = '%1' (%2)")
                .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message())));
    // Sorted in QString's code-unit order, which classify's lower_bound over the listing relies
    // on.
    std::sort(names.begin(), names.end());
    return names;
}

bool isDocumentFile(const QString& path) {
    // A link is never taken for a document, whatever it points to.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

State classify(const QString& folder, const Document& document, const QStringList* listing) {
    if (!isSafeId(document.id))
        return State::Absent;
    const QString name = expectedFileName(document);
    const QString path = buildFilePath(folder, name);
    Diagnostics::write(QStringLiteral("Checking expected file: ") + path);
    const bool exists = isDocumentFile(path);
    Diagnostics::write(QStringLiteral("File exists for %1: %2").arg(path, exists ? "true" : "false"));
    if (exists) {
        Diagnostics::write(
            QStringLiteral("File exists for document id=%1 (expected name: %2)").arg(document.id, name));
        return State::Current;
    }
    // A missing folder is not listed, so it cannot make the lookups below throw.
    if (!QFileInfo(folder).isDir())
        return State::Absent;
    if (listing) {
        // Sorted: the names that begin with the prefix follow the prefix itself.
        const QString prefix = document.id + QLatin1Char('-');
        // With prefix "ab-", lower_bound lands on the first name not below "ab-"; only that one
        // needs checking, since all names with the prefix sort together right after it. Any entry
        // with the prefix counts, whatever its kind or suffix.
        const auto found = std::lower_bound(listing->begin(), listing->end(), prefix);
        if (found != listing->end() && found->startsWith(prefix)) {
            Diagnostics::write(QStringLiteral("Found older version(s) for document id=%1, marking as updated")
                                   .arg(document.id));
            return State::OlderVersionOnly;
        }
        return State::Absent;
    }
    // Read straight from the directory, stopping at the first match: a
    // folder may hold thousands of files and every document lists it again.
    const QByteArray prefix = QFile::encodeName(document.id + QLatin1Char('-'));
    const auto failed = [&folder](const std::error_code& error) {
        return AppError::fromLayer(
            QStringLiteral("FileSystemException: Directory listing failed, path = '%1' (%2)")
                .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message())));
    };
    std::error_code error;
    std::filesystem::directory_iterator entry(QFile::encodeName(folder).toStdString(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string entryName = entry->path().filename().native();
        // Compared as encoded bytes, so no entry name is decoded to a QString; the first match
        // returns at once.
        if (entryName.size() >= size_t(prefix.size()) &&
            entryName.compare(0, size_t(prefix.size()), prefix.constData(), size_t(prefix.size())) == 0) {
            Diagnostics::write(QStringLiteral("Found older version(s) for document id=%1, marking as updated")
                                   .arg(document.id));
            return State::OlderVersionOnly;
        }
    }
    // Reached only without a match; an error while reading then throws instead of reporting
    // Absent.
    if (error)
        throw failed(error);
    return State::Absent;
}

} // namespace DocumentFiles
