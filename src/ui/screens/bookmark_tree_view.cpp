/*
 * Shows outline rows as a column of fixed-height row widgets inside a scroll area and turns taps
 * into signals. setRows deletes every old row widget and inserts one new widget per row before the
 * layout's trailing stretch, then fitContent sizes the content widget to the rows' total height or
 * the viewport's height, whichever is greater; resizeEvent refits it. A row reports a left-button
 * release inside itself, and a node with children also gets an expander button with its own
 * signal. animateScrollTo eases the vertical scroll bar's value property.
 */
#include "bookmark_tree_view.h"

#include "components/app_icons.h"
#include "components/app_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Navy at alpha 26 of 255, about a tenth, so the highlight only tints the white panel.
const QColor activeBackground = [] {
    QColor c = AppColors::navy;
    c.setAlpha(26);
    return c;
}();

// One row: taps anywhere but on the expander count as a row tap.
class BookmarkRowWidget : public QWidget {
public:
    // The title label is transparent for mouse events, so clicks on it reach this widget; the
    // expander is a button and takes its own clicks.
    BookmarkRowWidget(bool active, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_active(active), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Inactive rows paint nothing, so the panel's white shows through.
        if (!m_active)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), activeBackground);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Checked against the row's rect so that a press dragged off the row and released outside
        // is not a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    bool m_active;
    std::function<void()> m_onTap;
};

} // namespace

BookmarkTreeView::BookmarkTreeView(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content)),
      m_animation(new QPropertyAnimation(verticalScrollBar(), "value", this)) {
    setFrameShape(QFrame::NoFrame);
    QPalette white = palette();
    white.setColor(QPalette::Window, AppColors::white);
    white.setColor(QPalette::Base, AppColors::white);
    setPalette(white);
    // The list sizes its content itself: rows have one fixed height, so the
    // extent is known the moment the rows are, not a layout pass later.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays last: setRows inserts rows at positions 0..n-1 in front of it, and it
    // takes up any height the rows leave.
    m_layout->addStretch(1);
    setWidget(m_content);
    // The panel's white shows through (setWidget turns filling on).
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_animation->setDuration(scrollDurationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
}

void BookmarkTreeView::setRows(const QList<Row>& rows) {
    m_rows = rows;
    // Every old row goes before the new ones are made; the tap lambdas hold their own copy of the
    // node pointer.
    for (QWidget* widget : std::as_const(m_rowWidgets))
        delete widget;
    m_rowWidgets.clear();
    int position = 0;
    for (const Row& row : rows) {
        QWidget* widget = makeRow(row);
        m_layout->insertWidget(position++, widget);
        m_rowWidgets.append(widget);
    }
    fitContent();
}

void BookmarkTreeView::fitContent() {
    // Example: 12 rows of 40 px give 480, so a 300 px viewport scrolls; 5 rows give 200, so the
    // content is 300 tall and the stretch fills the rest.
    m_content->resize(viewport()->width(),
                      std::max<int>(int(m_rows.size()) * rowHeight, viewport()->height()));
    // Activated now so the rows get their geometry at once rather than on a later layout pass.
    m_layout->activate();
}

void BookmarkTreeView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitContent();
}

QWidget* BookmarkTreeView::rowWidget(int index) const {
    // QList::value returns a null pointer for an index out of range.
    return m_rowWidgets.value(index);
}

QWidget* BookmarkTreeView::makeRow(const Row& row) {
    BookmarkNodePtr node = row.node;
    auto* widget = new BookmarkRowWidget(
        row.active, [this, node] { Q_EMIT rowTapped(node); }, m_content);
    widget->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(widget);
    // Each indent level adds 16 px to an 8 px base: indent 2 starts the title at 40 px.
    layout->setContentsMargins(8 + row.indent * indentStep, 0, 4, 0);
    layout->setSpacing(4);

    TextStyle style = AppStyles::bodyText();
    style.size = 13;
    style.weight = row.active ? 700 : 400;
    style.color = row.active ? AppColors::navy : AppColors::darkText;
    auto* title = new QLabel(widget);
    title->setObjectName(QStringLiteral("bookmarkTitle"));
    title->setTextFormat(Qt::PlainText); // titles come from the document
    title->setFont(style.font());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, *style.color);
    title->setPalette(palette);
    title->setToolTip(node->title());
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One line: elide what does not fit.
    title->setText(node->title());
    title->setMinimumWidth(1);
    // With the Ignored horizontal policy and a minimum width of 1, the label takes whatever width
    // the row leaves instead of widening the row to its text.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);

    if (!node->children().isEmpty()) {
        auto* expander = new QToolButton(widget);
        expander->setObjectName(QStringLiteral("bookmarkExpander"));
        expander->setAutoRaise(true);
        expander->setIcon(
            AppIcons::icon(row.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                           AppColors::darkText));
        expander->setIconSize(QSize(expanderSize, expanderSize));
        // A 28 px square button around the 20 px icon.
        expander->setFixedSize(expanderSize + 8, expanderSize + 8);
        expander->setToolTip(row.expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
        connect(expander, &QToolButton::clicked, this, [this, node] { Q_EMIT expanderTapped(node); });
        layout->addWidget(expander);
    }
    return widget;
}

int BookmarkTreeView::maxScroll() const {
    // Example: 20 rows of 40 px in a 300 px viewport give 500; rows that fit give 0.
    return std::max(0, int(m_rows.size()) * rowHeight - viewport()->height());
}

void BookmarkTreeView::animateScrollTo(int target) {
    // Stopped first and restarted from the bar's current value, so a new target continues smoothly
    // from wherever a running ease had got to.
    m_animation->stop();
    // The bar's range may not yet match the rows just set, and a scroll bar clamps its value to
    // its range, so it is widened to maxScroll before easing.
    if (verticalScrollBar()->maximum() != maxScroll())
        verticalScrollBar()->setRange(0, maxScroll());
    m_animation->setStartValue(verticalScrollBar()->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

bool BookmarkTreeView::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}
