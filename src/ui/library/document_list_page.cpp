/*
 * The document library screen: a top bar with refresh and logout buttons, a stacked body, and a
 * footer. The body switches between loading, error, empty and grid views. A DocumentListPageState
 * holds the data and does the loading. Its changed signal calls redraw(), which picks the view
 * and, after a successful load, rebuilds the tiles. Building and deleting tiles run in time-boxed
 * slices on zero-delay timers, so a long list never holds up the event loop. On deferred deletion
 * the page keeps itself alive until its tiles are deleted in slices, unless the application is
 * quitting.
 */
#include "document_list_page.h"

#include "components/app_footer.h"
#include "components/app_icons.h"
#include "components/app_styles.h"
#include "components/app_text.h"
#include "components/app_theme.h"
#include "components/base_button.h"
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "components/progress_spinner.h"
#include "library/document_list.h"
#include "library/document_list_page_state.h"
#include "navigation/navigator.h"
#include "services/credential_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A slice of work on the tiles (making them for a new list, deleting those no
// longer listed): at least this many, then as many as fit in the time, so
// that a short list is done at once and a long one never holds the window.
constexpr int minimumSlice = 16;
// The time budget of one slice in milliseconds; it is checked only after the first minimumSlice
// items of that slice.
constexpr qint64 sliceMs = 6;

// A red disc with an exclamation mark.
class ErrorIcon : public QWidget {
public:
    explicit ErrorIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    // Paints inside the fixed 48×48 square: a red disc inset by 2 px, then a white rounded bar and
    // dot centred on x = 24 that form the mark.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(0xD3, 0x2F, 0x2F));
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(21, 11, 6, 18), 3, 3);
        painter.drawEllipse(QRectF(21, 32, 6, 6));
    }
};

// Builds a flat icon button with a navy icon, a tooltip and a pointing-hand cursor; it is used for
// Refresh and Logout.
QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(AppIcons::icon(icon, AppColors::navy));
    button->setIconSize(QSize(28, 28));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// ---------------------------------------------------------------- the screen

DocumentListPage::DocumentListPage(QWidget* parent)
    : QWidget(parent), m_state(new DocumentListPageState(this)), _documents(m_state->_documents),
      _downloaded(m_state->_downloaded), _updated(m_state->_updated), _downloading(m_state->_downloading),
      _isLoading(m_state->_isLoading), _error(m_state->_error),
      _offlineDocuments(m_state->_offlineDocuments) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* topBar = new QWidget(this);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(16, 8, 16, 8);
    auto* logo = new QLabel(topBar);
    QPixmap picture(QStringLiteral(":/assets/images/tavrel-logo.png"));
    if (!picture.isNull()) {
        // Scaled to twice the 80 px height and given a device pixel ratio of 2, so it shows 80
        // logical pixels high while keeping twice the detail on dense screens.
        QPixmap scaled = picture.scaledToHeight(80 * 2, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(2.0);
        logo->setPixmap(scaled);
    }
    logo->setFixedHeight(80);
    top->addWidget(logo);
    top->addSpacing(16);
    auto* heading = new AppText(title, AppStyles::h1(), topBar);
    // Plain text, so any markup characters in the title show as written.
    heading->setTextFormat(Qt::PlainText);
    top->addWidget(heading, 1);
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), topBar);
    m_logout = iconButton(QStringLiteral("logout"), QStringLiteral("Logout"), topBar);
    // Their icons are all they show: a screen reader reads these names.
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_logout->setAccessibleName(QStringLiteral("Logout"));
    top->addWidget(m_refresh);
    top->addWidget(m_logout);
    outer->addWidget(topBar);

    // Shows one of the four views at a time; only redraw() chooses which.
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);

    m_loadingView = new QWidget;
    auto* loading = new QVBoxLayout(m_loadingView);
    // The spinner turns only while this view is current, because its animation follows its own
    // show and hide.
    loading->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingView);

    // The error: icon, heading, the failure's text, Retry, and the offline shelf.
    auto* errorScroll = new QScrollArea;
    errorScroll->setWidgetResizable(true);
    // Its buttons take the focus, not the area.
    errorScroll->setFocusPolicy(Qt::NoFocus);
    m_errorView = errorScroll;
    auto* errorContent = new QWidget;
    auto* error = new QVBoxLayout(errorContent);
    error->addStretch(1);
    error->addWidget(new ErrorIcon, 0, Qt::AlignHCenter);
    auto* errorHeading = AppText::h3(QStringLiteral("Error loading documents"));
    errorHeading->setTextFormat(Qt::PlainText);
    error->addWidget(errorHeading, 0, Qt::AlignHCenter);
    m_errorText = new AppText(QString(), AppStyles::caption());
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    error->addWidget(m_errorText, 0, Qt::AlignHCenter);
    error->addSpacing(8);
    // Retry reloads through the state; the outcome comes back through changed and redraw().
    m_retry = new PrimaryButton({.label = QStringLiteral("Retry"),
                                 .action = [this] { m_state->_loadDocuments(); },
                                 .icon = AppIcons::icon(QStringLiteral("refresh"), AppColors::white)});
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Rebuilt by rebuildOfflineShelf() each time the error view is drawn, and hidden when there
    // are no downloaded documents.
    m_offlineBox = new QWidget;
    m_offlineRows = new QVBoxLayout(m_offlineBox);
    m_offlineRows->setContentsMargins(0, 24, 0, 0);
    error->addWidget(m_offlineBox, 0, Qt::AlignHCenter);
    error->addStretch(1);
    errorScroll->setWidget(errorContent);
    AppTheme::makeTransparent(errorScroll);
    m_body->addWidget(m_errorView);

    m_emptyView = AppText::body(QStringLiteral("No documents available"));
    m_emptyView->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_emptyView);

    m_gridArea = new QScrollArea;
    m_gridArea->setWidgetResizable(true);
    // The grid's current tile takes the focus, not the area.
    m_gridArea->setFocusPolicy(Qt::NoFocus);
    m_gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles keep the top bar's side margin, and clear the scroll bar.
    auto* gridFrame = new QWidget;
    auto* gridMargins = new QVBoxLayout(gridFrame);
    // The right margin is 4 px larger than the left one.
    gridMargins->setContentsMargins(16, 0, 20, 16);
    // The grid lays out the tiles and shows only those near the view.
    m_grid = new DocumentGrid;
    gridMargins->addWidget(m_grid);
    m_gridArea->setWidget(gridFrame);
    AppTheme::makeTransparent(m_gridArea);
    m_body->addWidget(m_gridArea);

    outer->addWidget(new AppFooter(this));

    // Tiles are shown only near the part of the list in view.
    connect(m_gridArea->verticalScrollBar(), &QScrollBar::valueChanged, m_grid,
            &DocumentGrid::updateShownTiles);
    // A range change, such as the grid growing or shrinking, changes what is in view even when the
    // scroll value stays the same.
    connect(m_gridArea->verticalScrollBar(), &QScrollBar::rangeChanged, m_grid,
            &DocumentGrid::updateShownTiles);

    // After Logout, Tab goes to the tiles (made later than the footer).
    connect(m_grid, &DocumentGrid::currentTileChanged, this, [this](DocumentTile* tile) {
        // Set again each time the current tile changes, because the tile Tab stops at is replaced
        // as tiles come and go.
        if (tile)
            QWidget::setTabOrder(m_logout, tile);
    });

    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    // With a zero interval, the next slice runs once the pending events, painting among them, have
    // been handled.
    m_syncTimer->setInterval(0);
    connect(m_syncTimer, &QTimer::timeout, this, &DocumentListPage::syncSlice);

    connect(m_refresh, &QToolButton::clicked, m_state, [this] { m_state->_loadDocuments(); });
    connect(m_logout, &QToolButton::clicked, m_state, [this] { m_state->_logout(); });

    // changed arrives for loading, error and success alike, so the state flags decide whether the
    // tiles must be rebuilt.
    connect(m_state, &DocumentListPageState::changed, this, [this] {
        // Only a load that succeeded brings a new list.
        if (!_isLoading && !_error)
            m_tilesStale = true;
        // Runs for every change, so the view switches even when the tiles are left alone.
        redraw();
    });
    connect(m_state, &DocumentListPageState::documentChanged, this, [this](const QString& id) {
        // tileFor() returns null for an id without a tile, such as one a running sync has not
        // reached yet; such an update is dropped.
        if (DocumentTile* tile = tileFor(id))
            updateTile(tile->document());
    });
    connect(m_state, &DocumentListPageState::downloadProgress, this,
            [this](const QString& id, qint64 received, qint64 total) {
                // Progress goes only to the tile of that id, which repaints its own bar.
                if (DocumentTile* tile = tileFor(id))
                    tile->setProgress(received, total);
            });
    connect(m_state, &DocumentListPageState::message, this,
            [this](const QString& text) { MessageBar::show(this, text); });
    connect(m_state, &DocumentListPageState::openRequested, this, &DocumentListPage::openViewer);
    connect(m_state, &DocumentListPageState::signedOut, this, &DocumentListPage::signOut);

    // Shows the view for the starting state before the first load begins.
    redraw();
    // The returned task is not awaited here; results arrive through the state's signals.
    m_state->_loadDocuments();
    // Without any keychain the sign-in lasts only this run: say so once, when the list is up.
    QTimer::singleShot(0, this, [this] {
        // Runs after the constructor returns, once the page has been set up.
        if (CredentialStore::takeSessionOnlyNotice())
            MessageBar::show(this, CredentialStore::sessionOnlyMessage, 10000);
    });
}

DocumentListPage::~DocumentListPage() = default;

// Intercepts the deferred-delete event that deleteLater() posts. The first such event starts
// leaving, and while any tiles remain the event is swallowed, so the page stays alive.
// leaveSlice() calls deleteLater() again once the last tile is gone. When the application is
// quitting, the event passes straight through.
bool DocumentListPage::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && !m_quitting) {
        if (!m_leaving)
            beginLeaving();
        if (!m_leavingTiles.isEmpty())
            return true; // deleted once its last tile is
    }
    return QWidget::event(event);
}

// Drops every tile pointer and empties the grid. It then deletes the grid's child tiles either at
// once, when there are 16 or fewer, or in slices. Because m_leaving is now set, redraw() makes no
// new tiles.
void DocumentListPage::beginLeaving() {
    m_leaving = true;
    // Stops a sync in progress, whose next slice would otherwise build tiles for a page that is
    // going away.
    m_syncTimer->stop();
    // No pointer to a tile is kept anywhere but here from now on.
    m_tiles.clear();
    m_syncOld.clear();
    m_syncOrdered.clear();
    m_syncDocuments.clear();
    m_retired.clear();
    // The tiles stay children of the grid, but the grid no longer lists them, so its layout and
    // key handling stop touching them.
    m_grid->arrange({});
    // Found by parentage, so this also catches retired tiles and the extra tiles made for
    // duplicate ids, none of which m_tiles holds.
    const QList<DocumentTile*> tiles = m_grid->findChildren<DocumentTile*>(Qt::FindDirectChildrenOnly);
    if (tiles.size() <= minimumSlice) {
        qDeleteAll(tiles);
        return;
    }
    for (DocumentTile* tile : tiles)
        m_leavingTiles << tile;
    // The application quitting does not wait for the slices.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // Makes event() let the deletion through and stops any further leaveSlice().
        m_quitting = true;
        deleteLater();
    });
    // The first slice runs after the current event has finished.
    QTimer::singleShot(0, this, &DocumentListPage::leaveSlice);
}

void DocumentListPage::leaveSlice() {
    if (m_quitting)
        return;
    QElapsedTimer clock;
    clock.start();
    // Each slice deletes at least 16 tiles, then keeps going until 6 ms have passed or none are
    // left.
    for (int done = 0; !m_leavingTiles.isEmpty() && (done < minimumSlice || clock.elapsed() < sliceMs);
         ++done)
        delete m_leavingTiles.takeLast().data();
    if (m_leavingTiles.isEmpty())
        deleteLater();
    else
        QTimer::singleShot(0, this, &DocumentListPage::leaveSlice);
}

// Forwards to the state's coroutine and returns its task unchanged, as do the three methods below.
QCoro::Task<> DocumentListPage::_loadDocuments() {
    return m_state->_loadDocuments();
}

QCoro::Task<std::optional<QString>> DocumentListPage::_handleDownload(Document document) {
    return m_state->_handleDownload(std::move(document));
}

QCoro::Task<> DocumentListPage::_openDocument(Document document) {
    return m_state->_openDocument(std::move(document));
}

QCoro::Task<> DocumentListPage::_logout() {
    return m_state->_logout();
}

// Whichever of the four body views is current.
QWidget* DocumentListPage::currentBody() const {
    return m_body->currentWidget();
}

QList<DocumentTile*> DocumentListPage::tiles() const {
    return m_grid->tiles();
}

// Null for an id without a tile; when an id is listed twice, the map holds only the first tile.
DocumentTile* DocumentListPage::tileFor(const QString& id) const {
    return m_tiles.value(id);
}

QList<QLabel*> DocumentListPage::offlineTitles() const {
    // Found by the object name that rebuildOfflineShelf() gives each title.
    return m_offlineBox->findChildren<QLabel*>(QStringLiteral("offlineTitle"));
}

QList<BaseButton*> DocumentListPage::offlineOpenButtons() const {
    // Each shelf row holds only its Open button, a PrimaryButton and therefore a BaseButton.
    return m_offlineBox->findChildren<BaseButton*>();
}

// The order of the checks matters: loading wins over an error, and an error wins over an empty
// list.
void DocumentListPage::redraw() {
    // Once leaving has begun, the tiles are gone, and drawing would create new ones.
    if (m_leaving)
        return;
    if (_isLoading) {
        m_body->setCurrentWidget(m_loadingView);
    } else if (_error) {
        m_errorText->setText(*_error);
        rebuildOfflineShelf();
        m_body->setCurrentWidget(m_errorView);
    } else if (_documents.isEmpty()) {
        m_body->setCurrentWidget(m_emptyView);
    } else {
        // Tiles are rebuilt only when a successful load marked them stale; any other change just
        // refreshes the buttons of the existing tiles.
        if (m_tilesStale)
            syncTiles();
        // updateTile() skips documents whose tile a running sync has not made yet.
        for (const Document& document : _documents)
            updateTile(document);
        m_body->setCurrentWidget(m_gridArea);
    }
}

// Starts rebuilding the tiles for the current _documents. Tiles from before, including those of a
// sync this one interrupts, become candidates for reuse by id. The first slice runs at once, and
// the rest follow on the sync timer.
void DocumentListPage::syncTiles() {
    m_tilesStale = false;
    // The tiles of a sync cut short by this one count as the previous list's.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        m_syncOld.insert(it.key(), it.value());
    // Emptied so that tileFor() finds only tiles placed by this sync.
    m_tiles.clear();
    // A copy, so the list being synced stays fixed even if _documents changes between slices.
    m_syncDocuments = _documents;
    m_syncNext = 0;
    m_syncOrdered.clear();
    m_syncOrdered.reserve(m_syncDocuments.size());
    // Cancels a pending slice of the sync being replaced.
    m_syncTimer->stop();
    // Only a first fill jumps back to the top; a refresh keeps the scroll position.
    const bool first = m_grid->tiles().isEmpty();
    syncSlice();
    if (first)
        m_gridArea->verticalScrollBar()->setValue(0);
}

// Runs one slice: places tiles for the next documents in order, reusing an old tile with the same
// id or making a new one. It then arranges the grid with the placed tiles first and the tiles not
// yet reached after them. On the last slice, old tiles whose ids are gone are hidden and deleted
// in slices.
void DocumentListPage::syncSlice() {
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (m_syncNext < m_syncDocuments.size() && (done < minimumSlice || clock.elapsed() < sliceMs)) {
        const Document& document = m_syncDocuments[m_syncNext++];
        ++done;
        // For example, ids a, b, a give tiles A, B and a fresh third tile; only A is in m_tiles,
        // so tileFor("a") and later updates reach A alone.
        if (m_tiles.contains(document.id)) { // the same id listed twice: one tile each
            m_syncOrdered << new DocumentTile(document, m_grid);
            continue;
        }
        // take() removes the tile from the candidates, so an old tile is reused at most once.
        DocumentTile* tile = m_syncOld.take(document.id);
        if (tile)
            tile->setDocument(document);
        else
            tile = new DocumentTile(document, m_grid);
        m_tiles.insert(document.id, tile);
        m_syncOrdered << tile;
        updateTile(document);
    }
    const bool finished = m_syncNext >= m_syncDocuments.size();
    // Until the end the tiles not reached yet stay where they were, after the
    // new ones; then those of ids no longer listed go.
    const QSet<DocumentTile*> placed(m_syncOrdered.cbegin(), m_syncOrdered.cend());
    QList<DocumentTile*> rest;
    for (DocumentTile* tile : m_grid->tiles())
        if (!placed.contains(tile))
            rest << tile;
    if (!finished) {
        // Tiles not reached yet still show after the new ones, so the grid never empties partway
        // through a sync.
        m_grid->arrange(m_syncOrdered + rest);
        // The next slice runs after the event loop has had a turn.
        m_syncTimer->start();
        return;
    }
    // Now rest holds only tiles this sync did not place: those of ids no longer listed, and the
    // extra tiles of duplicate ids from an earlier sync.
    m_grid->arrange(m_syncOrdered);
    m_syncOld.clear();
    m_syncDocuments.clear();
    m_syncOrdered.clear();
    for (DocumentTile* tile : std::as_const(rest)) {
        // Hidden at once, so they disappear before their slice deletes them.
        tile->hide();
        m_retired << tile;
    }
    deleteRetiredTiles();
}

// Deletes retired tiles from the end of the list in time-boxed slices, rescheduling itself until
// the list is empty.
void DocumentListPage::deleteRetiredTiles() {
    QElapsedTimer clock;
    clock.start();
    for (int done = 0; !m_retired.isEmpty() && (done < minimumSlice || clock.elapsed() < sliceMs); ++done)
        delete m_retired.takeLast().data();
    if (!m_retired.isEmpty())
        QTimer::singleShot(0, this, &DocumentListPage::deleteRetiredTiles);
}

void DocumentListPage::rebuildOfflineShelf() {
    // Empties the shelf: each row is detached, hidden and deleted later, and each layout item
    // itself is deleted.
    while (QLayoutItem* item = m_offlineRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr); // gone from the screen at once
            widget->deleteLater();
        }
        delete item;
    }
    // The shelf shows only when the state lists downloaded documents.
    m_offlineBox->setVisible(!_offlineDocuments.isEmpty());
    if (_offlineDocuments.isEmpty())
        return;
    auto* heading = AppText::body(QStringLiteral("Downloaded documents"), {16, 600, AppColors::navy});
    m_offlineRows->addWidget(heading, 0, Qt::AlignHCenter);
    // Tab runs from Retry down through each Open button in shelf order.
    QWidget* previous = m_retry;
    for (const Document& document : _offlineDocuments) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* name = AppText::body(DocumentList::displayTitle(document));
        name->setObjectName(QStringLiteral("offlineTitle"));
        name->setTextFormat(Qt::PlainText);
        name->setMinimumWidth(240);
        line->addWidget(name, 1);
        auto* open = new PrimaryButton({.label = QStringLiteral("Open"),
                                        .action = [this, document] { m_state->_openDocument(document); }});
        line->addWidget(open);
        m_offlineRows->addWidget(row);
        // Made after the footer: Tab still goes from Retry down the shelf.
        QWidget::setTabOrder(previous, open);
        previous = open;
    }
}

// Sets a tile's action from the state. A downloaded document gets Open. Otherwise the tile gets
// Update or Download, busy while a download runs. A tile with no download running has its progress
// reset.
void DocumentListPage::updateTile(const Document& document) {
    DocumentTile* tile = tileFor(document.id);
    if (!tile)
        return;
    const QString& id = document.id;
    const bool downloading = m_state->isDownloading(id);
    if (m_state->isDownloaded(id))
        tile->setAction(DocumentTile::Action::Open, false,
                        [this, document] { m_state->_openDocument(document); });
    else
        tile->setAction(m_state->isUpdated(id) ? DocumentTile::Action::Update
                                               : DocumentTile::Action::Download,
                        downloading, [this, document] { m_state->startDownload(document); });
    // Clears any progress left over from a finished or cancelled download.
    if (!downloading)
        tile->setProgress(0, -1);
}

// Pushes the viewer route with the document's id and path; nothing happens when no navigator is
// found for this widget.
void DocumentListPage::openViewer(const QString& documentId, const QString& path) {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentId"), documentId},
                                                      {QStringLiteral("documentPath"), path}});
}

// Replaces the whole navigation stack with the login route, so no earlier screen stays beneath it.
void DocumentListPage::signOut() {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
