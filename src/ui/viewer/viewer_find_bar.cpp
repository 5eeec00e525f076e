/*
 * Finds text in the shown document: each change of the query starts a background search that reads
 * every page's text from the current page on, wraps to the first, and posts matches in batches to
 * the UI thread, where takeMatches merges them in page order and picks the first match. Selecting
 * a match asks the render thread for the match's rectangles and emits them, mapped into the shown
 * page's frame when one is known. m_generation drops late batches of an older search, a shared
 * cancel flag stops its worker between pages, and m_selection likewise drops late rectangle
 * lookups. The count label shows "n of m", and nothing for queries shorter than
 * minimumQueryLength.
 */
#include "viewer_find_bar.h"

#include "components/app_icons.h"
#include "components/app_styles.h"

#include "viewer/viewer_threads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

// How often the worker hands its matches over while it searches.
constexpr qint64 handOverMs = 40;

QToolButton* iconButton(const QString& icon, const QString& name, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(AppIcons::icon(icon, AppColors::navy));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(name);
    // Reached by Tab; a click leaves the focus in the field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

ViewerFindBar::ViewerFindBar(QWidget* parent)
    : QFrame(parent), m_field(new QLineEdit(this)), m_count(new QLabel(this)),
      m_previous(iconButton(QStringLiteral("expand_less"), QStringLiteral("Previous match"),
                            QStringLiteral("Previous match (Shift+Enter)"), this)),
      m_next(iconButton(QStringLiteral("expand_more"), QStringLiteral("Next match"),
                        QStringLiteral("Next match (Enter)"), this)),
      m_close(iconButton(QStringLiteral("close"), QStringLiteral("Close find"), QStringLiteral("Close (Esc)"),
                         this)) {
    setObjectName(QStringLiteral("viewerFindBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#viewerFindBar { background: white; border: 1px solid #BDBDBD; border-radius: 6px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("search"), AppColors::grey, 18, devicePixelRatioF()));
    layout->addWidget(icon);
    m_field->setPlaceholderText(QStringLiteral("Find in document"));
    m_field->setAccessibleName(QStringLiteral("Find in document"));
    m_field->setClearButtonEnabled(true);
    m_field->setFixedWidth(200);
    // The filter takes Enter, Shift+Enter and Escape from the field before it handles them itself.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setMinimumWidth(64);
    m_count->setAlignment(Qt::AlignCenter);
    TextStyle countStyle = AppStyles::caption();
    m_count->setFont(countStyle.font());
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    // Every edit restarts the search from scratch.
    connect(m_field, &QLineEdit::textChanged, this, &ViewerFindBar::searchFor);
    connect(m_previous, &QToolButton::clicked, this, &ViewerFindBar::previous);
    connect(m_next, &QToolButton::clicked, this, &ViewerFindBar::next);
    connect(m_close, &QToolButton::clicked, this, &ViewerFindBar::close);
    hide();
}

// Cancelling lets a running worker stop after its current page; it only reaches the bar through
// the guarded queued call, so it never touches a destroyed bar.
ViewerFindBar::~ViewerFindBar() {
    stopSearch();
}

void ViewerFindBar::setSource(std::shared_ptr<const ViewerSource> source, int pageCount) {
    m_source = std::move(source);
    // Without a source the page count is 0, which makes searchFor stop before starting a worker.
    m_pageCount = m_source ? pageCount : 0;
    searchFor(m_field->text());
}

void ViewerFindBar::setPageFrames(QList<MatchGeometry::PageFrame> frames) {
    m_frames = std::move(frames);
}

void ViewerFindBar::open() {
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

// matchCleared goes out before closed so the highlight is gone when listeners react to the close.
void ViewerFindBar::close() {
    if (isHidden())
        return;
    hide();
    Q_EMIT matchCleared();
    Q_EMIT closed();
}

QString ViewerFindBar::countText() const {
    return m_count->text();
}

// The worker keeps its own copy of the flag, so setting it still reaches it after the pointer is
// reset here; the next search gets a fresh flag.
void ViewerFindBar::stopSearch() {
    if (m_cancel)
        *m_cancel = true;
    m_cancel.reset();
    m_searching = false;
}

void ViewerFindBar::searchFor(const QString& text) {
    stopSearch();
    ++m_generation;
    // Bumping the selection counter also drops a rectangle lookup still pending for the previous
    // query.
    ++m_selection;
    m_matches.clear();
    m_current = -1;
    // 0-based and clamped: with a current page of 5 and 3 pages, the search starts on index 2;
    // with no callback it starts on the first page.
    m_startPage = std::clamp((m_currentPage ? m_currentPage() : 1) - 1, 0, std::max(0, m_pageCount - 1));
    Q_EMIT matchCleared();
    const QString query = text.trimmed();
    // The trimmed query's length is kept for select, which asks for the selection of this many
    // characters.
    m_queryLength = int(query.size());
    if (query.size() < minimumQueryLength || m_pageCount == 0 || !m_source) {
        updateCount();
        return;
    }
    m_searching = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    updateCount();

    // The worker never touches this object: it posts to the application, and
    // the guard (made here, on the UI thread) tells whether the bar still lives.
    const QPointer<ViewerFindBar> guard(this);
    const int generation = m_generation;
    const std::shared_ptr<const ViewerSource> source = m_source;
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    const int pageCount = m_pageCount, startPage = m_startPage;
    // Batches are queued to the application object and only handed to the bar if the guard says it
    // still exists; the generation goes along so takeMatches can drop stale ones.
    auto post = [guard, generation](QList<Match> found, bool done) {
        QMetaObject::invokeMethod(
            qApp,
            [guard, generation, found = std::move(found), done]() mutable {
                if (guard)
                    guard->takeMatches(generation, found, done);
                // Filled by the search thread: freed on a worker, never here.
                ViewerThreads::releaseOnWorker(std::exchange(found, {}));
            },
            Qt::QueuedConnection);
    };
    // Not waited for: a cancelled search ends after the page it is reading.
    (void)QtConcurrent::run(ViewerThreads::pool(), [source, cancel, query, pageCount, startPage, post] {
        ViewerThreads::yieldToUiThread();
        const std::unique_ptr<ViewerSource::Opened> opened = source->open();
        QList<Match> found;
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        if (opened->isReady()) {
            for (int i = 0; i < pageCount && !*cancel; ++i) {
                // The order wraps: with 5 pages and start page 3 the pages read are 3, 4, 0, 1, 2.
                const int page = (startPage + i) % pageCount;
                // A batch holding both page 4 and page 0 would not fit between kept matches at one
                // place, so the pages before the wrap are posted first.
                if (page == 0 && i > 0 && !found.isEmpty()) {
                    // Wrapped: pages before the start go in ahead of those kept.
                    post(std::exchange(found, {}), false);
                    sinceHandOver.restart();
                }
                const QString text = opened->document()->getAllText(page).text();
                // The next search starts after the whole match, so matches never overlap: "aa" in
                // "aaaa" is found at 0 and 2.
                for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
                     at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
                    found.append({page, int(at)});
                if (!found.isEmpty() && sinceHandOver.elapsed() >= handOverMs) {
                    post(std::exchange(found, {}), false);
                    sinceHandOver.restart();
                }
            }
        }
        // The last post goes even when empty, so m_searching ends and searchFinished fires; a
        // cancelled search posts nothing more.
        if (!*cancel)
            post(found, true);
    });
}

void ViewerFindBar::takeMatches(int generation, const QList<Match>& found, bool done) {
    if (generation != m_generation)
        return;
    // Pages arrive from the start page on, then from the first: each batch
    // lies between matches already kept, so it goes in at one place.
    if (!found.isEmpty()) {
        const auto before = [](const Match& a, const Match& b) {
            return a.page < b.page || (a.page == b.page && a.index < b.index);
        };
        // Batches arrive in reading order, so the first match's place decides where the whole
        // batch goes.
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), found.first(), before);
        const int position = int(at - m_matches.begin());
        m_matches.insert(position, found.size(), Match{});
        std::copy(found.cbegin(), found.cend(), m_matches.begin() + position);
        // Shifting the current index keeps the same match selected when earlier pages' matches go
        // in ahead of it.
        if (m_current >= position)
            m_current += int(found.size());
    }
    if (done)
        m_searching = false;
    // Only the first batch with matches picks one: the first on or after the start page, else the
    // first of all, as when only wrapped pages match.
    if (m_current < 0 && !m_matches.isEmpty()) {
        // The first match from the start page on, else (wrapped) the first of all.
        const auto first = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                        [this](const Match& m) { return m.page >= m_startPage; });
        if (first != m_matches.cend())
            select(int(first - m_matches.cbegin()));
        else if (m_matches.first().page < m_startPage)
            select(0);
    }
    updateCount();
    if (done)
        Q_EMIT searchFinished();
}

// Before the search has picked a match, Enter does nothing; afterwards next and previous wrap
// around the matches found so far.
void ViewerFindBar::next() {
    if (m_current < 0)
        return; // the first match is picked as the search reaches it
    const int count = matchCount();
    if (count > 0)
        select((m_current + 1) % count);
}

void ViewerFindBar::previous() {
    if (m_current < 0)
        return;
    const int count = matchCount();
    if (count > 0)
        select((m_current - 1 + count) % count);
}

// The new selection number makes any lookup still running for an earlier match stale, so only the
// latest selection is emitted.
void ViewerFindBar::select(int index) {
    if (index < 0 || index >= matchCount())
        return;
    m_current = index;
    updateCount();
    const Match match = m_matches[index];
    const int selection = ++m_selection;
    const std::shared_ptr<const ViewerSource> source = m_source;
    const int length = m_queryLength;
    // On the render thread, whose document is the one on screen.
    auto lookUp = [source, match, length] {
        QList<QRectF> rectangles;
        if (QPdfDocument* doc = ViewerSource::documentOnThisThread(source))
            for (const QPolygonF& bound : doc->getSelectionAtIndex(match.page, match.index, length).bounds())
                rectangles.append(bound.boundingRect());
        return rectangles;
    };
    auto* watcher = new QFutureWatcher<QList<QRectF>>(this);
    connect(watcher, &QFutureWatcher<QList<QRectF>>::finished, this, [this, watcher, selection, match] {
        watcher->deleteLater();
        if (selection != m_selection)
            return;
        // value gives a default frame for a page with no frame set; without positive width and
        // height the rectangles go out as the document gives them.
        const MatchGeometry::PageFrame frame = m_frames.value(match.page);
        QList<QRectF> shown;
        for (const QRectF& r : watcher->result()) {
            if (frame.x1 > frame.x0 && frame.y1 > frame.y0)
                shown.append(MatchGeometry::toShownPage(r, frame));
            else
                shown.append(r);
        }
        // The signal carries a 1-based page number, while matches store 0-based pages.
        Q_EMIT matchSelected(match.page + 1, shown);
    });
    watcher->setFuture(QtConcurrent::run(ViewerThreads::renderPool(), lookUp));
}

// The label follows the field's text: before any match is picked m_current is -1, so it reads "0
// of 0" or, once matches arrive, "0 of" their count.
void ViewerFindBar::updateCount() {
    if (m_field->text().trimmed().size() < minimumQueryLength) {
        m_count->clear();
        return;
    }
    m_count->setText(QStringLiteral("%1 of %2").arg(m_current + 1).arg(matchCount()));
}

// Returning true keeps Enter and Escape from reaching the line edit; Shift with Enter goes to the
// previous match.
bool ViewerFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                previous();
            else
                next();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
