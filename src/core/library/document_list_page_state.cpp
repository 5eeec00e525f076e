/*
 * Runs the library screen's flows as coroutines and reports through signals rather than return
 * values. A load fetches the list, sorts it, classifies it against the documents folder and
 * replaces the flag tables; when the shop is unreachable it fills the offline shelf instead. A
 * download sets its in-progress flag, runs DocumentDownload, then updates the flags and posts a
 * DOWNLOAD log. Each flow holds a QPointer to the object and stops after any wait that finds it
 * gone.
 */
#include "document_list_page_state.h"

#include "library/document_download.h"
#include "library/document_files.h"
#include "library/document_list.h"
#include "library/offline_shelf.h"
#include "library/path_utils.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/network_failure.h"

#include <QPointer>

#include <QCoroTimer>

#include <chrono>
#include <memory>

namespace {

// Documents classified against the folder in one turn of the loop.
constexpr qsizetype classifiedPerTurn = 200;

QString failureText(const std::exception& failure) {
    // AppError brings its own display text; any other exception falls back to what(), read as
    // UTF-8.
    if (const auto* own = dynamic_cast<const AppError*>(&failure))
        return own->displayText();
    return QString::fromUtf8(failure.what());
}

// Started without waiting: its failure is a console line only.
QCoro::Task<> logOpen(QString id) {
    try {
        co_await ApiService::logAction(QString::fromLatin1(Actions::open), id,
                                       nlohmann::ordered_json::object());
    } catch (const std::exception& failure) {
        Diagnostics::write(
            QStringLiteral("[LogAction][ERROR] OPEN for %1: %2").arg(id, failureText(failure)));
    }
}

} // namespace

DocumentListPageState::DocumentListPageState(QObject* parent) : QObject(parent) {}

DocumentListPageState::~DocumentListPageState() = default;

QString DocumentListPageState::_hashString(const QString& text) {
    return DocumentFiles::hashString(text);
}

QString DocumentListPageState::_expectedFileName(const Document& document) const {
    return DocumentFiles::expectedFileName(document);
}

QCoro::Task<> DocumentListPageState::_loadDocuments() {
    QPointer<DocumentListPageState> self(this);
    _isLoading = true;
    _error.reset();
    // The signal may lead a receiver to delete this object, hence the check right after it.
    Q_EMIT changed();
    if (!self)
        co_return;
    std::optional<QString> failure;
    bool unreachable = false;
    try {
        QList<Document> documents = co_await ApiService::getDocuments();
        if (!self)
            co_return;
        DocumentList::sortByTitle(documents);
        const QString folder = co_await getAppDocumentsDirectory();
        if (!self)
            co_return;
        // Each document costs a few file checks and console lines: a long
        // list is classified a part at a time, the loop turning in between.
        DocumentList::Classification classification;
        // With 450 documents the parts start at 0, 200 and 400, the last holding 50; each part
        // lists the folder once more through classifyAll.
        for (qsizetype from = 0; from < documents.size(); from += classifiedPerTurn) {
            if (from > 0) {
                // A zero sleep returns to the event loop so the window stays responsive between
                // parts.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self)
                    co_return;
            }
            const DocumentList::Classification part =
                DocumentList::classifyAll(folder, documents.mid(from, classifiedPerTurn));
            classification.current.unite(part.current);
            classification.olderOnly.unite(part.olderOnly);
        }
        OfflineShelf::rememberLater(documents);
        // The tables are replaced together, so a document missing from the new list keeps no stale
        // flag; _downloading is left as it is, so running downloads keep their state.
        _documents = documents;
        _downloaded.clear();
        _updated.clear();
        for (const QString& id : classification.current)
            _downloaded.insert(id, true);
        for (const QString& id : classification.olderOnly)
            _updated.insert(id, true);
        _offlineDocuments.clear();
        _isLoading = false;
        Q_EMIT changed();
        co_return;
    } catch (const NetworkFailure& error) {
        failure = error.displayText();
        unreachable = true;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    _offlineDocuments.clear();
    if (unreachable) {
        QList<Document> onDisk;
        try {
            const QString folder = co_await getAppDocumentsDirectory();
            // A shelf failure is a console line only: the shelf stays empty and the load error is
            // still shown.
            onDisk = co_await OfflineShelf::onDiskLater(folder);
        } catch (const std::exception& error) {
            Diagnostics::write(QStringLiteral("[OfflineShelf][WARNING] ") + failureText(error));
        }
        if (!self)
            co_return;
        _offlineDocuments = onDisk;
    }
    _isLoading = false;
    _error = failure;
    Q_EMIT changed();
}

void DocumentListPageState::startDownload(const Document& document) {
    if (isDownloading(document.id))
        return;
    // The task is not awaited; its outcome reaches the screen through signals.
    _handleDownload(document);
}

QCoro::Task<std::optional<QString>> DocumentListPageState::_handleDownload(Document document) {
    QPointer<DocumentListPageState> self(this);
    const QString id = document.id;
    Diagnostics::write(QStringLiteral("[Download] Starting download for document id=") + id);
    // Set before the first wait, so a second press for the same document is ignored by
    // startDownload.
    _downloading[id] = true;
    Q_EMIT documentChanged(id);

    auto observer = std::make_shared<DocumentDownload::Observer>();
    observer->progress = [self, id](qint64 received, qint64 total) {
        // Progress arriving after the object is gone or after its flag is cleared is dropped.
        if (self && self->isDownloading(id))
            Q_EMIT self->downloadProgress(id, received, total);
    };
    std::optional<QString> stored;
    std::optional<QString> failure;
    try {
        QString path = co_await DocumentDownload::run(document, observer);
        // Closed meanwhile: the file is written, nothing else happens.
        if (!self)
            co_return path;
        stored = std::move(path);
        _downloaded[id] = true;
        // A fresh download is the current version, so it no longer counts as an update.
        _updated[id] = false;
        Q_EMIT documentChanged(id);
        Diagnostics::write(QStringLiteral("[LogAction] Logging DOWNLOAD for ") + id);
        // A failed log does not undo the download: the path is still returned.
        try {
            co_await ApiService::logAction(QString::fromLatin1(Actions::download), id,
                                           nlohmann::ordered_json::object());
        } catch (const std::exception& error) {
            Diagnostics::write(
                QStringLiteral("[LogAction][ERROR] DOWNLOAD for %1: %2").arg(id, failureText(error)));
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        Diagnostics::write(QStringLiteral("[Download][ERROR] id=%1 -> %2").arg(id, *failure));
        // observer->step tells which step of the download was under way when the failure came.
        Diagnostics::write(QStringLiteral("StackTrace: DocumentListPage._handleDownload, caught while ") +
                           observer->step);
        if (!self)
            co_return std::nullopt;
        Q_EMIT message(QStringLiteral("Error downloading %1: %2").arg(document.title, *failure));
    }
    if (!self)
        co_return stored;
    // Reached after success and failure alike, so the flag is cleared either way.
    _downloading[id] = false;
    Q_EMIT documentChanged(id);
    Diagnostics::write(QStringLiteral("[Download] Operation finished for id=") + id);
    co_return stored;
}

QCoro::Task<> DocumentListPageState::_openDocument(Document document) {
    QPointer<DocumentListPageState> self(this);
    QString path;
    try {
        const QString folder = co_await getAppDocumentsDirectory();
        // The path is formed from the expected name without checking that the file exists; an
        // unsafe id throws and ends here with a console line.
        path = buildFilePath(folder, DocumentFiles::expectedFileName(document));
    } catch (const std::exception& error) {
        Diagnostics::write(QStringLiteral("[Open][ERROR] %1: %2").arg(document.id, failureText(error)));
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT openRequested(document.id, path);
    // Started without waiting, after the open request, so a slow log never delays the viewer.
    logOpen(document.id);
}

QCoro::Task<> DocumentListPageState::_logout() {
    QPointer<DocumentListPageState> self(this);
    std::optional<QString> failure;
    try {
        co_await CredentialStore::remove(QString::fromLatin1(CredentialStore::tokenKey));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        Diagnostics::write(QStringLiteral("[Logout][ERROR] ") + *failure);
        // A failed removal keeps the user signed in: no signedOut is emitted.
        if (self)
            Q_EMIT message(*failure);
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT signedOut();
}
