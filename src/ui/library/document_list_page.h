#pragma once

#include "document_grid.h"
#include "document_tile.h"
#include "models/document.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class BaseButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class DocumentGrid;
class DocumentListPageState;
class DocumentTile;

// The library screen: the customer's documents as tiles with Download,
// Update or Open, plus Refresh and Logout.
class DocumentListPage : public QWidget {
    Q_OBJECT
    // First: the views of its fields below are bound to it.
    DocumentListPageState* m_state;

public:
    explicit DocumentListPage(QWidget* parent = nullptr);
    ~DocumentListPage() override;

    static inline const QString title = QStringLiteral("My Personal Tavrel Library");

    // The documents, the folder's flags and the flows; the screen draws them.
    DocumentListPageState* state() const { return m_state; }

    // The state's fields, read-only, and its flows.
    const QList<Document>& _documents;
    const QHash<QString, bool>& _downloaded;
    const QHash<QString, bool>& _updated;
    const QHash<QString, bool>& _downloading;
    const bool& _isLoading;
    const std::optional<QString>& _error;
    const QList<Document>& _offlineDocuments;
    QCoro::Task<> _loadDocuments();
    QCoro::Task<std::optional<QString>> _handleDownload(Document document);
    QCoro::Task<> _openDocument(Document document);
    QCoro::Task<> _logout();

    // What tests look at.
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* logoutButton() const { return m_logout; }
    BaseButton* retryButton() const { return m_retry; }
    QWidget* currentBody() const;
    QWidget* loadingView() const { return m_loadingView; }
    QWidget* errorView() const { return m_errorView; }
    QLabel* emptyView() const { return m_emptyView; }
    DocumentGrid* grid() const { return m_grid; }
    QScrollArea* gridArea() const { return m_gridArea; }
    QLabel* errorLabel() const { return m_errorText; }
    QList<DocumentTile*> tiles() const;
    DocumentTile* tileFor(const QString& id) const;
    // The rows of the offline shelf: their titles and Open buttons.
    QList<QLabel*> offlineTitles() const;
    QList<BaseButton*> offlineOpenButtons() const;

protected:
    // Deleted later (the navigator's way), a long list first deletes its
    // tiles a slice at a time, each on its own turn of the event loop: 2,000
    // tiles deleted at once hold the window.
    bool event(QEvent* event) override;

private:
    void beginLeaving();
    void leaveSlice();
    void redraw();
    // Keeps the tile of every id still listed, updated to its new record, and
    // makes tiles only for new ids. A long list is gone through a slice at a
    // time, each on its own turn of the event loop, so that thousands of tiles
    // never hold the window; a short one is done at once.
    void syncTiles();
    void syncSlice();
    void deleteRetiredTiles();
    void rebuildOfflineShelf();
    void updateTile(const Document& document);
    void openViewer(const QString& documentId, const QString& path);
    void signOut();

    QToolButton* m_refresh;
    QToolButton* m_logout;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QLabel* m_errorText;
    BaseButton* m_retry;
    QWidget* m_offlineBox;
    QVBoxLayout* m_offlineRows;
    QLabel* m_emptyView;
    QScrollArea* m_gridArea;
    DocumentGrid* m_grid;
    QHash<QString, DocumentTile*> m_tiles; // by document id
    bool m_tilesStale = true;
    // The sync under way: the list, the next document to go through, the
    // tiles of the previous list not reached yet (shown after the new ones
    // meanwhile) and the new order so far.
    QList<Document> m_syncDocuments;
    qsizetype m_syncNext = 0;
    QHash<QString, DocumentTile*> m_syncOld;
    QList<DocumentTile*> m_syncOrdered;
    // Tiles of ids no longer listed, deleted a slice at a time.
    QList<QPointer<DocumentTile>> m_retired;
    QTimer* m_syncTimer;
    // Gone from the navigation and deleting its tiles: draws nothing more.
    bool m_leaving = false;
    bool m_quitting = false;
    QList<QPointer<DocumentTile>> m_leavingTiles;
};
