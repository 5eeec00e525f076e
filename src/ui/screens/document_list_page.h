#pragma once

#include "models/document.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class BaseButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class DocumentGrid;
class DocumentTile;

// The library screen: the customer's documents as tiles with Download,
// Update or Open, plus Refresh and Logout.
class DocumentListPage : public QWidget {
    Q_OBJECT
public:
    explicit DocumentListPage(QWidget* parent = nullptr);
    ~DocumentListPage() override;

    static inline const QString title = QStringLiteral("My Personal Tavrel Library");

    QList<Document> _documents;
    QHash<QString, bool> _downloaded;
    QHash<QString, bool> _updated;
    QHash<QString, bool> _downloading;
    bool _isLoading = true;
    std::optional<QString> _error;
    // The remembered documents on disk, shown under the error when the shop
    // could not be reached.
    QList<Document> _offlineDocuments;

    QCoro::Task<> _loadDocuments();
    QCoro::Task<> _handleDownload(Document document);
    QCoro::Task<> _openDocument(Document document);
    QCoro::Task<> _logout();

    QString _expectedFileName(const Document& document) const;
    static QString _hashString(const QString& text);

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
    void startDownload(const Document& document);
    void startOpen(const Document& document);
    void setProgress(const QString& id, qint64 received, qint64 total);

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

// The tiles in rows of 1 to 4 square cells (one column per 250 px). Every
// tile is placed, but only those in view or near it are shown: hiding or
// showing the list (the loading view of a refresh) and painting it touch a
// screenful of tiles, not thousands.
class DocumentGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 16;
    static constexpr int cellWidth = 250;

    explicit DocumentGrid(QWidget* parent = nullptr);
    // Shows these tiles in this order; a tile no longer among them is deleted.
    void setTiles(QList<DocumentTile*> tiles);
    // Shows these tiles in this order and leaves the others to the caller.
    void arrange(QList<DocumentTile*> tiles);
    QList<DocumentTile*> tiles() const { return m_tiles; }
    int columnCount() const;
    // Shows the tiles within a screen's height of what the grid's ancestors
    // let be seen, and hides the others. The list screen calls it when it scrolls.
    void updateShownTiles();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The turn of the loading spinners drawn by tiles waiting for their
    // cover, in degrees. One timer turns the spinners of the tiles in view;
    // a tile that paints its spinner keeps it running.
    qreal spinnerAngle() const;
    void keepSpinning();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QRect shownArea() const;
    void turnSpinners();
    QList<DocumentTile*> m_tiles;
    QTimer* m_spinnerTimer;
    QElapsedTimer m_spinnerClock;
};

// One document: its cover, the shade, the title and the action button.
class DocumentTile : public QWidget {
    Q_OBJECT
public:
    enum class Cover { None, Loading, Loaded, Broken };
    enum class Action { Open, Update, Download };

    explicit DocumentTile(const Document& document, QWidget* parent = nullptr);

    const Document& document() const { return m_document; }
    // A new record for the same id: the title follows it; the cover is asked
    // for again (from the cache, or revalidated when the shop asked for it).
    void setDocument(const Document& document);
    Cover coverState() const { return m_cover; }
    // The cover as drawn (null unless Loaded).
    const QImage& coverImage() const { return m_image; }
    QString displayedTitle() const;
    QLabel* titleLabel() const { return m_title; }
    BaseButton* actionButton() const { return m_button; }
    Action action() const { return m_action; }
    QProgressBar* progressBar() const { return m_progress; }

    void setAction(Action action, bool downloading, std::function<void()> onPress);
    void setProgress(qint64 received, qint64 total);

    // Where the spinner turns while the cover loads.
    QRect spinnerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadCover();
    void showCover(std::optional<QByteArray> bytes, int request);
    void setCover(Cover cover);
    void elideTitle();

    Document m_document;
    Cover m_cover = Cover::None;
    QImage m_image;
    size_t m_coverKey = 0;  // hash of the bytes shown: the same bytes are not decoded again
    int m_coverRequest = 0; // the latest request: older answers are dropped
    QLabel* m_title;
    QVBoxLayout* m_bottom;
    BaseButton* m_button = nullptr;
    std::optional<Action> m_actionShown;
    std::optional<bool> m_downloadingShown; // what the button shows of a download
    Action m_action = Action::Download;
    QProgressBar* m_progress;
};
