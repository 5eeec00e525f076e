#pragma once

#include "models/document.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the library screen shows and does, without widgets: the customer's
// documents with what the folder holds of each, the load that fills them, the
// downloads, open, logout and the shelf of downloaded documents shown when the
// shop cannot be reached.
//
// Owned by its screen. Every flow checks after each wait that the object still
// lives: a step that ends after the screen has gone changes nothing.
class DocumentListPageState : public QObject {
    Q_OBJECT
public:
    explicit DocumentListPageState(QObject* parent = nullptr);
    ~DocumentListPageState() override;

    QList<Document> _documents;
    QHash<QString, bool> _downloaded;
    QHash<QString, bool> _updated;
    QHash<QString, bool> _downloading;
    bool _isLoading = true;
    std::optional<QString> _error;
    // The remembered documents on disk, shown under the error when the shop
    // could not be reached.
    QList<Document> _offlineDocuments;

    // A missing entry counts as false.
    bool isDownloaded(const QString& id) const { return _downloaded.value(id, false); }
    bool isUpdated(const QString& id) const { return _updated.value(id, false); }
    bool isDownloading(const QString& id) const { return _downloading.value(id, false); }

    QCoro::Task<> _loadDocuments();
    // Fetches the document into the folder; the stored path, or nothing when
    // it failed (the failure is a message and console lines, never a throw).
    QCoro::Task<std::optional<QString>> _handleDownload(Document document);
    // A press of Download or Update: nothing while that document downloads.
    void startDownload(const Document& document);
    // Asks for the viewer on the document's current file (openRequested),
    // then posts the OPEN log without waiting for it.
    QCoro::Task<> _openDocument(Document document);
    // Removes the access token only; signedOut() once it is gone.
    QCoro::Task<> _logout();

    QString _expectedFileName(const Document& document) const;
    static QString _hashString(const QString& text);

Q_SIGNALS:
    // The load state changed (loading, error, a new list): redraw the body.
    void changed();
    // The flags of one document changed: redraw its tile.
    void documentChanged(const QString& id);
    // Bytes received by a running download, and the announced length (-1 when unknown).
    void downloadProgress(const QString& id, qint64 received, qint64 total);
    // A transient message for the user.
    void message(const QString& text);
    // Open the viewer on this file.
    void openRequested(const QString& documentId, const QString& path);
    // The access token is gone: back to sign-in.
    void signedOut();
};
