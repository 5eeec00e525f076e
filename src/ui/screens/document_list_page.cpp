/*
 * Loads the document list from the API, classifies each document against the local folder as
 * current, older-only or absent, and shows loading, error, empty or a grid of tiles in a stacked
 * body. redraw alone picks the body page from _isLoading, _error and _documents; when the list
 * changed, syncTiles rebuilds the tiles in time-boxed slices, reusing tiles by id and deleting
 * unlisted ones afterwards. DocumentGrid lays tiles in square cells, hides those far from view and
 * drives every cover spinner from one timer. Each DocumentTile fetches and decodes its cover off
 * the main thread, ignoring answers to superseded requests.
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
#include "components/secondary_button.h"
#include "cover_image.h"
#include "library/cover_loader.h"
#include "library/document_download.h"
#include "library/document_files.h"
#include "library/document_list.h"
#include "library/offline_shelf.h"
#include "library/path_utils.h"
#include "navigation/navigator.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/network_failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroTimer>

#include <chrono>

namespace {

const QColor coverGrey = QColor::fromRgb(0xE0, 0xE0, 0xE0);
const QColor iconGrey = QColor::fromRgb(0x9E, 0x9E, 0x9E);
// The corner radius of each tile's rounded card.
constexpr int tileRadius = 12;

// The spinner of a tile waiting for its cover.
constexpr int spinnerDiameter = 24;
constexpr qreal spinnerStroke = 3;
// About sixty spinner frames a second.
constexpr int spinnerFrameMs = 16;

// A slice of work on the tiles (making them for a new list, deleting those no
// longer listed): at least this many, then as many as fit in the time, so
// that a short list is done at once and a long one never holds the window.
constexpr int minimumSlice = 16;
// With both limits, a slice always handles 16 items and goes on only while less than 6 ms have
// passed: a list of 10 finishes in one slice, one of 5000 spreads over many turns of the loop.
constexpr qint64 sliceMs = 6;
// Documents classified against the folder in one turn of the loop.
constexpr qsizetype classifiedPerTurn = 200;

// An AppError gives its own display text; any other exception its what() read as UTF-8.
QString failureText(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const AppError*>(&failure))
        return own->displayText();
    return QString::fromUtf8(failure.what());
}

// Started without waiting: its failure is a console line only.
QCoro::Task<> logOpen(QString id) {
    // The id is taken by value because a coroutine's reference parameter could outlive the
    // caller's string; every exception is caught here since no caller awaits this task.
    try {
        co_await ApiService::logAction(QString::fromLatin1(Actions::open), id,
                                       nlohmann::ordered_json::object());
    } catch (const std::exception& failure) {
        Diagnostics::write(
            QStringLiteral("[LogAction][ERROR] OPEN for %1: %2").arg(id, failureText(failure)));
    }
}

// A red disc with an exclamation mark.
class ErrorIcon : public QWidget {
public:
    explicit ErrorIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(0xD3, 0x2F, 0x2F));
        // The disc is inset 2 px (44 px across); the 6 px bar and dot sit at x 21..27, centred on
        // the 48 px widget.
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(21, 11, 6, 18), 3, 3);
        painter.drawEllipse(QRectF(21, 32, 6, 6));
    }
};

QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(AppIcons::icon(icon, AppColors::navy));
    button->setIconSize(QSize(28, 28));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The text in at most `lines` lines of `width`, the last one ended by an
// ellipsis when the text goes on.
QString elided(const QString& text, const QFont& font, int width, int lines) {
    // With no width there is nothing to wrap against, so the text is returned whole.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    int consumed = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
        // On the last allowed line, if text remains after it, the whole remainder from this line's
        // start is elided into one line. Example: lines = 2 and a title that would wrap to three
        // lines gives line one as laid out and line two ending in an ellipsis.
        if (out.size() == lines - 1 && consumed < text.size()) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimmed so the space at a word break does not remain at the line's end.
        out << part.trimmed();
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

} // namespace

// ---------------------------------------------------------------- the screen

DocumentListPage::DocumentListPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* topBar = new QWidget(this);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(16, 8, 16, 8);
    auto* logo = new QLabel(topBar);
    QPixmap picture(QStringLiteral(":/assets/images/tavrel-logo.png"));
    if (!picture.isNull()) {
        // Scaled to 160 device pixels and marked as ratio 2, so it shows 80 logical pixels high
        // and sharp on a high-density screen.
        QPixmap scaled = picture.scaledToHeight(80 * 2, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(2.0);
        logo->setPixmap(scaled);
    }
    logo->setFixedHeight(80);
    top->addWidget(logo);
    top->addSpacing(16);
    auto* heading = new AppText(title, AppStyles::h1(), topBar);
    heading->setTextFormat(Qt::PlainText);
    top->addWidget(heading, 1);
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), topBar);
    m_logout = iconButton(QStringLiteral("logout"), QStringLiteral("Logout"), topBar);
    top->addWidget(m_refresh);
    top->addWidget(m_logout);
    outer->addWidget(topBar);

    // Four pages in the stack: loading, error, empty and the grid; redraw switches between them.
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);

    m_loadingView = new QWidget;
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingView);

    // The error: icon, heading, the failure's text, Retry, and the offline shelf.
    auto* errorScroll = new QScrollArea;
    errorScroll->setWidgetResizable(true);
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
    // Retry starts a new load; the returned task is not awaited.
    m_retry = new PrimaryButton({.label = QStringLiteral("Retry"),
                                 .action = [this] { _loadDocuments(); },
                                 .icon = AppIcons::icon(QStringLiteral("refresh"), AppColors::white)});
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Filled by rebuildOfflineShelf with documents found on disk when the server could not be
    // reached.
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
    m_gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles keep the top bar's side margin, and clear the scroll bar.
    auto* gridFrame = new QWidget;
    auto* gridMargins = new QVBoxLayout(gridFrame);
    gridMargins->setContentsMargins(16, 0, 20, 16);
    m_grid = new DocumentGrid;
    gridMargins->addWidget(m_grid);
    m_gridArea->setWidget(gridFrame);
    AppTheme::makeTransparent(m_gridArea);
    m_body->addWidget(m_gridArea);

    outer->addWidget(new AppFooter(this));

    // Tiles are shown only near the part of the list in view.
    connect(m_gridArea->verticalScrollBar(), &QScrollBar::valueChanged, m_grid,
            &DocumentGrid::updateShownTiles);
    // The range changes when the grid grows or shrinks without the value moving, which also
    // changes which tiles are near the view.
    connect(m_gridArea->verticalScrollBar(), &QScrollBar::rangeChanged, m_grid,
            &DocumentGrid::updateShownTiles);

    // A zero-interval single shot: each unfinished syncSlice restarts it, so the slices run one
    // per turn of the event loop.
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(0);
    connect(m_syncTimer, &QTimer::timeout, this, &DocumentListPage::syncSlice);

    connect(m_refresh, &QToolButton::clicked, this, [this] { _loadDocuments(); });
    connect(m_logout, &QToolButton::clicked, this, [this] { _logout(); });

    redraw();
    _loadDocuments();
    // Without any keychain the sign-in lasts only this run: say so once, when the list is up.
    QTimer::singleShot(0, this, [this] {
        if (CredentialStore::takeSessionOnlyNotice())
            MessageBar::show(this, CredentialStore::sessionOnlyMessage, 10000);
    });
}

DocumentListPage::~DocumentListPage() = default;

// Every deleteLater lands here. The first time, beginLeaving starts; while tiles remain the event
// is swallowed, and leaveSlice calls deleteLater again once the last is gone, so the page is then
// deleted. When quitting, deletion goes through at once, taking the tiles with it as children.
bool DocumentListPage::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && !m_quitting) {
        if (!m_leaving)
            beginLeaving();
        if (!m_leavingTiles.isEmpty())
            return true; // deleted once its last tile is
    }
    return QWidget::event(event);
}

void DocumentListPage::beginLeaving() {
    // From here redraw does nothing, so no tile is made again.
    m_leaving = true;
    m_syncTimer->stop();
    // No pointer to a tile is kept anywhere but here from now on.
    m_tiles.clear();
    m_syncOld.clear();
    m_syncOrdered.clear();
    m_syncDocuments.clear();
    m_retired.clear();
    // An empty arrangement so the grid holds no tile pointers either.
    m_grid->arrange({});
    const QList<DocumentTile*> tiles = m_grid->findChildren<DocumentTile*>(Qt::FindDirectChildrenOnly);
    // Up to 16 tiles are deleted at once and the deletion proceeds in this same event.
    if (tiles.size() <= minimumSlice) {
        qDeleteAll(tiles);
        return;
    }
    for (DocumentTile* tile : tiles)
        m_leavingTiles << tile;
    // The application quitting does not wait for the slices.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        m_quitting = true;
        deleteLater();
    });
    QTimer::singleShot(0, this, &DocumentListPage::leaveSlice);
}

void DocumentListPage::leaveSlice() {
    if (m_quitting)
        return;
    QElapsedTimer clock;
    clock.start();
    // The same slice rule as syncSlice, deleting from the end of the list.
    for (int done = 0; !m_leavingTiles.isEmpty() && (done < minimumSlice || clock.elapsed() < sliceMs);
         ++done)
        delete m_leavingTiles.takeLast().data();
    // The renewed deleteLater finds m_leaving set and no tiles left, so event lets the page be
    // deleted.
    if (m_leavingTiles.isEmpty())
        deleteLater();
    else
        QTimer::singleShot(0, this, &DocumentListPage::leaveSlice);
}

QString DocumentListPage::_hashString(const QString& text) {
    return DocumentFiles::hashString(text);
}

QString DocumentListPage::_expectedFileName(const Document& document) const {
    return DocumentFiles::expectedFileName(document);
}

QWidget* DocumentListPage::currentBody() const {
    return m_body->currentWidget();
}

QList<DocumentTile*> DocumentListPage::tiles() const {
    return m_grid->tiles();
}

DocumentTile* DocumentListPage::tileFor(const QString& id) const {
    return m_tiles.value(id);
}

QList<QLabel*> DocumentListPage::offlineTitles() const {
    // Found by the object name rebuildOfflineShelf gives each title.
    return m_offlineBox->findChildren<QLabel*>(QStringLiteral("offlineTitle"));
}

QList<BaseButton*> DocumentListPage::offlineOpenButtons() const {
    return m_offlineBox->findChildren<BaseButton*>();
}

void DocumentListPage::redraw() {
    if (m_leaving)
        return;
    // Order of precedence: loading, then error, then an empty list, then the grid.
    if (_isLoading) {
        m_body->setCurrentWidget(m_loadingView);
    } else if (_error) {
        m_errorText->setText(*_error);
        rebuildOfflineShelf();
        m_body->setCurrentWidget(m_errorView);
    } else if (_documents.isEmpty()) {
        m_body->setCurrentWidget(m_emptyView);
    } else {
        // Tiles are rebuilt only when a load has set m_tilesStale; otherwise only each listed
        // tile's action and progress are refreshed, and tiles a pending slice has not made yet are
        // skipped by updateTile.
        if (m_tilesStale)
            syncTiles();
        for (const Document& document : _documents)
            updateTile(document);
        m_body->setCurrentWidget(m_gridArea);
    }
}

void DocumentListPage::syncTiles() {
    m_tilesStale = false;
    // The tiles of a sync cut short by this one count as the previous list's.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        m_syncOld.insert(it.key(), it.value());
    m_tiles.clear();
    // A copy, so a later load changing _documents cannot shift the index the pending slices walk.
    m_syncDocuments = _documents;
    m_syncNext = 0;
    m_syncOrdered.clear();
    m_syncOrdered.reserve(m_syncDocuments.size());
    m_syncTimer->stop();
    // Only the first fill of an empty grid resets the scroll to the top; a reload keeps the
    // reader's place.
    const bool first = m_grid->tiles().isEmpty();
    // The first slice runs now; the rest follow through m_syncTimer.
    syncSlice();
    if (first)
        m_gridArea->verticalScrollBar()->setValue(0);
}

void DocumentListPage::syncSlice() {
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (m_syncNext < m_syncDocuments.size() && (done < minimumSlice || clock.elapsed() < sliceMs)) {
        const Document& document = m_syncDocuments[m_syncNext++];
        ++done;
        if (m_tiles.contains(document.id)) { // the same id listed twice: one tile each
            m_syncOrdered << new DocumentTile(document, m_grid);
            continue;
        }
        // take removes the old tile from m_syncOld, so a reused tile is never retired at the end.
        DocumentTile* tile = m_syncOld.take(document.id);
        if (tile)
            tile->setDocument(document);
        else
            tile = new DocumentTile(document, m_grid);
        m_tiles.insert(document.id, tile);
        m_syncOrdered << tile;
        // Called once the tile is in m_tiles, since updateTile finds it there by id.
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
    // Example: old tiles A B C, new list C D, slice stopped after C: the grid shows C, A, B. When
    // D is made, A and B are the rest and are retired.
    if (!finished) {
        m_grid->arrange(m_syncOrdered + rest);
        m_syncTimer->start();
        return;
    }
    m_grid->arrange(m_syncOrdered);
    m_syncOld.clear();
    m_syncDocuments.clear();
    m_syncOrdered.clear();
    for (DocumentTile* tile : std::as_const(rest)) {
        // Hidden at once, deleted in later slices.
        tile->hide();
        m_retired << tile;
    }
    deleteRetiredTiles();
}

void DocumentListPage::deleteRetiredTiles() {
    QElapsedTimer clock;
    clock.start();
    // Same slice rule; a long list of retired tiles is deleted over several turns of the loop.
    for (int done = 0; !m_retired.isEmpty() && (done < minimumSlice || clock.elapsed() < sliceMs); ++done)
        delete m_retired.takeLast().data();
    if (!m_retired.isEmpty())
        QTimer::singleShot(0, this, &DocumentListPage::deleteRetiredTiles);
}

void DocumentListPage::rebuildOfflineShelf() {
    // Every previous row and the heading are removed each time the error page is shown.
    while (QLayoutItem* item = m_offlineRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr); // gone from the screen at once
            widget->deleteLater();
        }
        delete item;
    }
    // The box is hidden when nothing is on disk.
    m_offlineBox->setVisible(!_offlineDocuments.isEmpty());
    if (_offlineDocuments.isEmpty())
        return;
    auto* heading = AppText::body(QStringLiteral("Downloaded documents"), {16, 600, AppColors::navy});
    m_offlineRows->addWidget(heading, 0, Qt::AlignHCenter);
    for (const Document& document : _offlineDocuments) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* name = AppText::body(DocumentList::displayTitle(document));
        name->setObjectName(QStringLiteral("offlineTitle"));
        name->setTextFormat(Qt::PlainText);
        name->setMinimumWidth(240);
        line->addWidget(name, 1);
        line->addWidget(new PrimaryButton(
            {.label = QStringLiteral("Open"), .action = [this, document] { startOpen(document); }}));
        m_offlineRows->addWidget(row);
    }
}

void DocumentListPage::updateTile(const Document& document) {
    DocumentTile* tile = tileFor(document.id);
    if (!tile)
        return;
    const QString& id = document.id;
    const bool downloading = _downloading.value(id, false);
    // Current on disk gives Open; otherwise Update when an older copy exists, else Download,
    // disabled while that download runs.
    if (_downloaded.value(id, false))
        tile->setAction(DocumentTile::Action::Open, false, [this, document] { startOpen(document); });
    else
        tile->setAction(_updated.value(id, false) ? DocumentTile::Action::Update
                                                  : DocumentTile::Action::Download,
                        downloading, [this, document] { startDownload(document); });
    if (!downloading)
        tile->setProgress(0, -1);
}

void DocumentListPage::startDownload(const Document& document) {
    // A second press during a running download starts nothing.
    if (_downloading.value(document.id, false))
        return;
    _handleDownload(document);
}

void DocumentListPage::startOpen(const Document& document) {
    _openDocument(document);
}

void DocumentListPage::setProgress(const QString& id, qint64 received, qint64 total) {
    // Reports arriving after the download was marked finished are dropped.
    if (!_downloading.value(id, false))
        return;
    if (DocumentTile* tile = tileFor(id))
        tile->setProgress(received, total);
}

QCoro::Task<> DocumentListPage::_loadDocuments() {
    // The page can be deleted during any await, so each resumption checks self before touching
    // members.
    QPointer<DocumentListPage> self(this);
    _isLoading = true;
    _error.reset();
    redraw();
    // The failure is kept and handled after the try block because a handler cannot contain
    // co_await, and the offline lookup below awaits.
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
        // Example: 450 documents are classified as 0..199, 200..399 and 400..449, with a zero
        // sleep yielding to the event loop before the second and third parts.
        for (qsizetype from = 0; from < documents.size(); from += classifiedPerTurn) {
            if (from > 0) {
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
        _documents = documents;
        // The classification replaces both maps; _downloading is kept, so a download still running
        // keeps its state.
        _downloaded.clear();
        _updated.clear();
        for (const QString& id : classification.current)
            _downloaded.insert(id, true);
        for (const QString& id : classification.olderOnly)
            _updated.insert(id, true);
        _offlineDocuments.clear();
        _isLoading = false;
        // Only a successful load marks the tiles stale, so redraw rebuilds them.
        m_tilesStale = true;
        redraw();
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
            const QString folder = appDocumentsDirectory();
            onDisk = co_await OfflineShelf::onDiskLater(folder);
        } catch (const std::exception& error) {
            Diagnostics::write(QStringLiteral("[OfflineShelf][WARNING] ") + failureText(error));
        }
        if (!self)
            co_return;
        // _documents is left as it was; redraw shows the error page because _error is checked
        // before the list.
        _offlineDocuments = onDisk;
    }
    _isLoading = false;
    _error = failure;
    redraw();
}

QCoro::Task<> DocumentListPage::_handleDownload(Document document) {
    QPointer<DocumentListPage> self(this);
    // Copied because the document's id must outlive every await below.
    const QString id = document.id;
    Diagnostics::write(QStringLiteral("[Download] Starting download for document id=") + id);
    // Marked before the tile is refreshed, so it shows the disabled, loading button at once.
    _downloading[id] = true;
    updateTile(document);

    auto observer = std::make_shared<DocumentDownload::Observer>();
    // The callback holds only a QPointer and the id, so reports after the page is gone do nothing.
    observer->progress = [self, id](qint64 received, qint64 total) {
        if (self)
            self->setProgress(id, received, total);
    };
    std::optional<QString> failure;
    try {
        co_await DocumentDownload::run(document, observer);
        // Closed meanwhile: the file is written, nothing else happens.
        if (!self)
            co_return;
        // Downloaded and no longer older-only, so the tile turns to Open.
        _downloaded[id] = true;
        _updated[id] = false;
        updateTile(document);
        Diagnostics::write(QStringLiteral("[LogAction] Logging DOWNLOAD for ") + id);
        // A failure to log the download is a console line only and does not count as a failed
        // download.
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
        // observer->step is written alongside, recording what the download was doing when it
        // failed.
        Diagnostics::write(QStringLiteral("StackTrace: DocumentListPage._handleDownload, caught while ") +
                           observer->step);
        if (!self)
            co_return;
        MessageBar::show(this, QStringLiteral("Error downloading %1: %2").arg(document.title, *failure));
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike, re-enabling the tile's button.
    _downloading[id] = false;
    updateTile(document);
    Diagnostics::write(QStringLiteral("[Download] Operation finished for id=") + id);
}

QCoro::Task<> DocumentListPage::_openDocument(Document document) {
    QPointer<DocumentListPage> self(this);
    QString path;
    try {
        const QString folder = co_await getAppDocumentsDirectory();
        // The path is built from the folder and the file name the document is expected to have.
        path = buildFilePath(folder, DocumentFiles::expectedFileName(document));
    } catch (const std::exception& error) {
        Diagnostics::write(QStringLiteral("[Open][ERROR] %1: %2").arg(document.id, failureText(error)));
        co_return;
    }
    if (!self)
        co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The viewer route gets the document's id and its path on disk.
    navigator->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentId"), document.id},
                                                  {QStringLiteral("documentPath"), path}});
    logOpen(document.id);
}

QCoro::Task<> DocumentListPage::_logout() {
    QPointer<DocumentListPage> self(this);
    std::optional<QString> failure;
    try {
        // Removes the stored token; on failure the screen stays and shows the message.
        co_await CredentialStore::remove(QString::fromLatin1(CredentialStore::tokenKey));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        Diagnostics::write(QStringLiteral("[Logout][ERROR] ") + *failure);
        if (self)
            MessageBar::show(this, *failure);
        co_return;
    }
    if (!self)
        co_return;
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

// ---------------------------------------------------------------- the grid

DocumentGrid::DocumentGrid(QWidget* parent) : QWidget(parent), m_spinnerTimer(new QTimer(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the scroll area ask heightForWidth for the grid's height at its
    // current width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_spinnerTimer->setInterval(spinnerFrameMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, &DocumentGrid::turnSpinners);
    // Started once; spinnerAngle derives every spinner's angle from it, so all spinners turn
    // together.
    m_spinnerClock.start();
}

void DocumentGrid::setTiles(QList<DocumentTile*> tiles) {
    // Tiles not in the new list are deleted; arrange keeps the rest.
    const QSet<DocumentTile*> keep(tiles.cbegin(), tiles.cend());
    for (DocumentTile* tile : std::as_const(m_tiles))
        if (!keep.contains(tile))
            delete tile;
    arrange(std::move(tiles));
}

void DocumentGrid::arrange(QList<DocumentTile*> tiles) {
    m_tiles = std::move(tiles);
    for (DocumentTile* tile : std::as_const(m_tiles))
        if (tile->parentWidget() != this)
            tile->setParent(this);
    // Asks the layout to query heightForWidth again, now that the tile count changed.
    updateGeometry();
    // Placed before they are shown: a new tile is laid out once, at its size.
    place();
}

QRect DocumentGrid::shownArea() const {
    // The grid's rectangle clipped by each ancestor up to the window (the
    // scroll area's viewport among them), whether shown at the moment or not.
    QRect area = rect();
    QPoint offset;
    // offset sums each widget's position up the chain, so each parent's rect moved by -offset is
    // in the grid's coordinates. Example: a grid scrolled 500 px up in a 600 px viewport gets y
    // 500..1099.
    for (const QWidget* widget = this; !widget->isWindow() && widget->parentWidget();
         widget = widget->parentWidget()) {
        offset += widget->pos();
        area &= widget->parentWidget()->rect().translated(-offset);
    }
    return area;
}

void DocumentGrid::updateShownTiles() {
    const QRect area = shownArea();
    // A screen's height above and below: a scroll step finds its tiles ready.
    const QRect near = area.isEmpty() ? area : area.adjusted(0, -area.height(), 0, area.height());
    for (DocumentTile* tile : std::as_const(m_tiles)) {
        const bool shown = near.intersects(tile->geometry());
        // setVisible is called only on a change.
        if (tile->isHidden() == shown)
            tile->setVisible(shown);
    }
}

qreal DocumentGrid::spinnerAngle() const {
    // The milliseconds into the current second times 0.36 give 0 to 359.64 degrees: one full turn
    // a second.
    return (m_spinnerClock.elapsed() % 1000) * 0.36;
}

void DocumentGrid::keepSpinning() {
    if (!m_spinnerTimer->isActive())
        m_spinnerTimer->start();
}

void DocumentGrid::turnSpinners() {
    // Only the tiles in view: the rows the visible part of the grid spans.
    const QRect shown = visibleRegion().boundingRect();
    bool spinning = false;
    if (!shown.isEmpty() && !m_tiles.isEmpty()) {
        const int columns = columnCount();
        const int cell = std::max(1, (width() - (columns - 1) * spacing) / columns);
        // Example with columns 4 and cell plus spacing 216: shown y 500..1100 gives rows 2..5, so
        // tiles 8 up to but not including 24.
        const qsizetype first = qsizetype(shown.top() / (cell + spacing)) * columns;
        const qsizetype last =
            std::min(m_tiles.size(), qsizetype(shown.bottom() / (cell + spacing) + 1) * columns);
        for (qsizetype i = first; i < last; ++i) {
            DocumentTile* tile = m_tiles[i];
            if (tile->coverState() == DocumentTile::Cover::Loading) {
                // Only the spinner's rectangle is repainted, not the whole tile.
                tile->update(tile->spinnerRect());
                spinning = true;
            }
        }
    }
    // With no loading tile in view the timer stops; a tile painting a spinner restarts it through
    // keepSpinning.
    if (!spinning)
        m_spinnerTimer->stop();
}

int DocumentGrid::columnCount() const {
    return DocumentList::columnCount(width());
}

int DocumentGrid::heightForWidth(int width) const {
    const int columns = DocumentList::columnCount(width);
    const int cell = std::max(1, (width - (columns - 1) * spacing) / columns);
    // Example: 10 tiles in 4 columns make 3 rows, 3 cells plus 2 spacings tall; no tiles give 0.
    const int rows = (static_cast<int>(m_tiles.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * cell + (rows - 1) * spacing;
}

QSize DocumentGrid::sizeHint() const {
    // Four cell widths wide by default.
    return {4 * cellWidth, heightForWidth(4 * cellWidth)};
}

void DocumentGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DocumentGrid::place() {
    const int columns = columnCount();
    const int cell = std::max(1, (width() - (columns - 1) * spacing) / columns);
    // Tile i goes to row i / columns, column i % columns, each cell square; geometry is set only
    // when it differs.
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const QRect target(column * (cell + spacing), row * (cell + spacing), cell, cell);
        if (m_tiles[i]->geometry() != target)
            m_tiles[i]->setGeometry(target);
    }
    const int needed = heightForWidth(width());
    // The minimum height makes the scroll area's content as tall as all rows.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    // Re-placing may move tiles into or out of view, so visibility is recomputed.
    updateShownTiles();
}

// ---------------------------------------------------------------- a tile

DocumentTile::DocumentTile(const Document& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_title(new QLabel(this)), m_progress(new QProgressBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    // The stretch pushes the title, the button box and the progress bar to the bottom of the card.
    layout->addStretch(1);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_title->setFont(AppStyles::bodyText().merged({15, 700, AppColors::white}).font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(palette);
    // Unelided here; the first resizeEvent elides it once the width is known.
    m_title->setText(displayedTitle());
    m_title->setToolTip(QString());
    layout->addWidget(m_title);
    m_bottom = new QVBoxLayout;
    m_bottom->setSpacing(4);
    layout->addLayout(m_bottom);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    // Progress is shown in thousandths.
    m_progress->setRange(0, 1000);
    m_progress->hide();
    layout->addWidget(m_progress);
    loadCover();
}

QString DocumentTile::displayedTitle() const {
    return DocumentList::displayTitle(m_document);
}

void DocumentTile::setAction(Action action, bool downloading, std::function<void()> onPress) {
    m_action = action;
    // The button is rebuilt only when the action kind changes or none exists: Open is primary, the
    // others secondary. Its downloading state is reset so it is applied to the new button.
    if (!m_actionShown || *m_actionShown != action || !m_button) {
        delete m_button;
        const QString label = action == Action::Open     ? QStringLiteral("Open")
                              : action == Action::Update ? QStringLiteral("Update")
                                                         : QStringLiteral("Download");
        if (action == Action::Open)
            m_button = new PrimaryButton({.label = label});
        else
            m_button = new SecondaryButton({.label = label});
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_bottom->addWidget(m_button);
        m_actionShown = action;
        m_downloadingShown.reset();
    }
    // The press callback is replaced on every call.
    m_button->setAction(std::move(onPress));
    // Each list load passes every tile through here: only a change is drawn.
    if (action != Action::Open && m_downloadingShown != downloading) {
        m_button->setIcon(downloading ? QIcon()
                                      : AppIcons::icon(QStringLiteral("download"), AppColors::white));
        m_button->setButtonEnabled(!downloading);
        m_button->setLoading(downloading);
        m_downloadingShown = downloading;
    }
}

void DocumentTile::setProgress(qint64 received, qint64 total) {
    // A total of zero or less, unknown or not downloading, hides the bar.
    if (total <= 0) {
        m_progress->hide();
        return;
    }
    // Example: 3 MB of 12 MB gives 250; a report past the total is held at 1000.
    m_progress->setValue(static_cast<int>(std::min<qint64>(1000, received * 1000 / total)));
    m_progress->show();
}

void DocumentTile::setDocument(const Document& document) {
    // The title is re-elided only when it changed, and the cover reset only when its URL changed;
    // loadCover runs either way, so an unchanged cover is fetched again while it stays on screen.
    const bool newTitle = document.title != m_document.title;
    const bool newCover = document.image_url != m_document.image_url;
    m_document = document;
    if (newTitle)
        elideTitle();
    if (newCover) {
        m_image = QImage();
        m_coverKey = 0;
        setCover(Cover::None);
    }
    loadCover();
}

QRect DocumentTile::spinnerRect() const {
    // Centred horizontally, a third of the way down.
    return {(width() - spinnerDiameter) / 2, (height() - spinnerDiameter) / 3, spinnerDiameter,
            spinnerDiameter};
}

void DocumentTile::setCover(Cover cover) {
    m_cover = cover;
    update();
}

void DocumentTile::loadCover() {
    // Each load takes a new number; answers tagged with an older one are ignored.
    const int request = ++m_coverRequest;
    if (m_document.image_url.isEmpty()) {
        setCover(Cover::None);
        return;
    }
    // Only the web is asked: file:, qrc:, data: and the like show the broken cover.
    const std::optional<QUrl> url = CoverLoader::fetchableAddress(m_document.image_url);
    if (!url) {
        setCover(Cover::Broken);
        return;
    }
    // A cover already shown stays while it is checked again.
    if (m_cover != Cover::Loaded)
        setCover(Cover::Loading);
    QPointer<DocumentTile> self(this);
    // The callback holds a QPointer, so an answer for a deleted tile does nothing.
    CoverLoader::instance()->fetch(*url, this, [self, request](std::optional<QByteArray> bytes) {
        if (self)
            self->showCover(std::move(bytes), request);
    });
}

void DocumentTile::showCover(std::optional<QByteArray> bytes, int request) {
    if (request != m_coverRequest)
        return; // a later request is under way
    if (!bytes) {
        m_image = QImage();
        m_coverKey = 0;
        setCover(Cover::Broken);
        return;
    }
    // A hash of the bytes: the same bytes as the cover already shown need no decoding.
    const size_t key = qHash(*bytes, 1);
    if (m_cover == Cover::Loaded && key == m_coverKey)
        return; // the same cover again: nothing to decode
    // The watcher dies with the tile: a decode that ends after it changes nothing.
    auto* decoding = new QFutureWatcher<QImage>(this);
    connect(decoding, &QFutureWatcher<QImage>::finished, this, [this, decoding, request, key] {
        decoding->deleteLater();
        // Checked again, since a newer load may have started while this one decoded.
        if (request != m_coverRequest)
            return;
        QImage image = decoding->result();
        if (image.isNull()) {
            m_image = QImage();
            m_coverKey = 0;
            setCover(Cover::Broken);
        } else {
            m_image = std::move(image);
            m_coverKey = key;
            setCover(Cover::Loaded);
        }
    });
    // Decoded on the CoverImage thread pool; the bytes are passed into the task.
    decoding->setFuture(QtConcurrent::run(CoverImage::threads(), CoverImage::decode, *bytes));
}

void DocumentTile::elideTitle() {
    // Before the label is laid out, the tile's width less its two 12 px margins is used.
    const int width = m_title->width() > 0 ? m_title->width() : this->width() - 24;
    m_title->setText(elided(displayedTitle(), m_title->font(), width, 2));
}

void DocumentTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

void DocumentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    painter.setClipPath(card);
    // The grey card is clipped to rounded corners of 12 px.
    painter.fillRect(rect(), coverGrey);
    if (m_cover == Cover::Loaded) {
        // Scaled down to fit when larger than the card, never up; centred.
        QSizeF size = m_image.deviceIndependentSize();
        // Example: an 800 by 1200 image in a 200 px card is drawn 133.3 by 200, starting 33.3 px
        // from the left; a 100 by 150 image keeps its size.
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_image, QRectF(m_image.rect()));
    } else if (m_cover == Cover::Broken || m_cover == Cover::None) {
        const QString icon =
            m_cover == Cover::Broken ? QStringLiteral("broken_image") : QStringLiteral("menu_book");
        // A quarter of the shorter side, at least 24: a 200 px card gets a 50 px icon.
        const int side = std::max(24, std::min(width(), height()) / 4);
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 3, side, side),
                           AppIcons::pixmap(icon, iconGrey, side, devicePixelRatioF()));
    }
    // From clear at the top to alpha 178 at the bottom, darkening the lower part where the white
    // title sits.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 178));
    painter.fillRect(rect(), shade);
    if (m_cover == Cover::Loading) {
        // Turned by the grid's one timer while the tile is in view.
        auto* grid = qobject_cast<DocumentGrid*>(parentWidget());
        const qreal angle = grid ? grid->spinnerAngle() : 0;
        if (grid)
            grid->keepSpinning();
        painter.setClipping(false);
        painter.setPen(QPen(AppColors::navy, spinnerStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 3 px stroke plus one, so the whole arc lies inside spinnerRect, the
        // only area the grid's timer repaints.
        const qreal inset = spinnerStroke / 2 + 1;
        // Angles are in sixteenths of a degree; starting at -angle turns the arc clockwise as time
        // passes, and its 270 degree span leaves a quarter gap.
        painter.drawArc(QRectF(spinnerRect()).adjusted(inset, inset, -inset, -inset), int(-angle * 16),
                        270 * 16);
    }
}
