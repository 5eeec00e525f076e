/*
 * Runs an incremental find over a QPdfSearchModel. Each text change resets the search state and
 * starts a zero-interval timer. Each timeout asks the model for results on successive pages until
 * about 12 ms have passed, so a long document is searched over many event-loop turns. The first
 * match at or after the start page is selected as soon as it appears; if the whole document has
 * been searched without one, the first match overall is chosen, so the search wraps. Next and
 * previous wait for that first pick and then cycle through the results found so far, and m_current
 * stays -1 while no match is selected.
 */
#include "viewer_find_bar.h"

#include "components/app_icons.h"
#include "components/app_styles.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QTimer>
#include <QToolButton>

namespace {
// Time the search may take per turn of the event loop.
constexpr qint64 searchSliceMs = 12;

// Buttons take no focus, so clicking one leaves focus in the field, where the event filter handles
// Enter and Esc.
QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(AppIcons::icon(icon, AppColors::navy));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

ViewerFindBar::ViewerFindBar(QWidget* parent)
    : QFrame(parent), m_model(new QPdfSearchModel(this)), m_field(new QLineEdit(this)),
      m_count(new QLabel(this)), m_previous(iconButton(QStringLiteral("expand_less"),
                                                       QStringLiteral("Previous match (Shift+Enter)"), this)),
      m_next(iconButton(QStringLiteral("expand_more"), QStringLiteral("Next match (Enter)"), this)),
      m_close(iconButton(QStringLiteral("close"), QStringLiteral("Close (Esc)"), this)),
      m_pacer(new QTimer(this)) {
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
    m_field->setClearButtonEnabled(true);
    m_field->setFixedWidth(200);
    // The filter sees Enter and Escape before the line edit does.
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

    // With interval 0 the timer fires on each turn of the event loop once pending events are
    // handled, giving the search one slice per turn.
    m_pacer->setInterval(0);
    connect(m_pacer, &QTimer::timeout, this, &ViewerFindBar::searchSomePages);
    connect(m_field, &QLineEdit::textChanged, this, &ViewerFindBar::searchFor);
    connect(m_previous, &QToolButton::clicked, this, &ViewerFindBar::previous);
    connect(m_next, &QToolButton::clicked, this, &ViewerFindBar::next);
    connect(m_close, &QToolButton::clicked, this, &ViewerFindBar::close);
    hide();
}

void ViewerFindBar::setDocument(QPdfDocument* document) {
    m_model->setDocument(document);
    // Restarts the current text's search on the new document, including its page count.
    searchFor(m_field->text());
}

void ViewerFindBar::open() {
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void ViewerFindBar::close() {
    // Closing twice emits matchCleared and closed only once.
    if (isHidden())
        return;
    hide();
    Q_EMIT matchCleared();
    Q_EMIT closed();
}

QString ViewerFindBar::countText() const {
    return m_count->text();
}

int ViewerFindBar::matchCount() const {
    // Counts the results found so far, so it grows while the search runs.
    return m_model->rowCount({});
}

bool ViewerFindBar::isSearching() const {
    return m_pacer->isActive();
}

void ViewerFindBar::searchFor(const QString& text) {
    m_current = -1;
    // Without a page callback the search starts from page 1.
    m_startPage = m_currentPage ? m_currentPage() : 1;
    Q_EMIT matchCleared();
    m_model->setSearchString(text);
    QPdfDocument* document = m_model->document();
    // Only a ready document gets its pages searched; otherwise the count is 0 and the timer is
    // stopped.
    m_pageCount = document && document->status() == QPdfDocument::Status::Ready ? document->pageCount() : 0;
    m_nextPageToSearch = 0;
    if (text.isEmpty() || m_pageCount == 0)
        m_pacer->stop();
    else
        m_pacer->start();
    updateCount();
}

void ViewerFindBar::searchSomePages() {
    QElapsedTimer slice;
    slice.start();
    // The time is checked before each page, so a slice searches at least one page even when that
    // page alone takes longer than 12 ms.
    while (m_nextPageToSearch < m_pageCount && slice.elapsed() < searchSliceMs)
        m_model->resultsOnPage(m_nextPageToSearch++); // searches the page unless done already
    const bool done = m_nextPageToSearch >= m_pageCount;
    if (done)
        m_pacer->stop();
    if (m_current < 0) {
        // The first match from the start page on; once all is searched, wrap to the first.
        for (int i = 0; i < matchCount(); ++i) {
            // Model pages are 0-based and the start page is 1-based. Example: start page 5,
            // matches on 1-based pages 2 and 7: the match on 7 is selected. With only page 2,
            // nothing is selected until the search is done, then select(0) picks it.
            if (m_model->resultAtIndex(i).page() + 1 >= m_startPage) {
                select(i);
                break;
            }
        }
        // Before the search is done, matches ahead of the start page are passed over, because
        // later pages may still hold one.
        if (m_current < 0 && done && matchCount() > 0)
            select(0);
    }
    updateCount();
}

void ViewerFindBar::next() {
    if (isSearching() && m_current < 0)
        return; // the first match is picked as the search reaches it
    const int count = matchCount();
    if (count > 0)
        select((m_current + 1) % count);
}

void ViewerFindBar::previous() {
    if (isSearching() && m_current < 0)
        return;
    const int count = matchCount();
    // Adding count keeps the result non-negative: from index 0 with 5 matches this gives 4.
    if (count > 0)
        select((m_current - 1 + count) % count);
}

void ViewerFindBar::select(int index) {
    const QPdfLink match = m_model->resultAtIndex(index);
    // An invalid result leaves the current selection unchanged.
    if (!match.isValid())
        return;
    m_current = index;
    updateCount();
    // The page is passed on 1-based.
    Q_EMIT matchSelected(match.page() + 1, match.rectangles());
}

void ViewerFindBar::updateCount() {
    if (m_field->text().isEmpty()) {
        m_count->clear();
        return;
    }
    // Reads "0 of m" while no match is selected.
    m_count->setText(QStringLiteral("%1 of %2").arg(m_current + 1).arg(matchCount()));
}

bool ViewerFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                previous();
            else
                next();
            // Returning true consumes the key, so the line edit does not handle it as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
