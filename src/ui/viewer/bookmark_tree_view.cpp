/*
 * Draws and drives the viewer's bookmark outline on top of QTreeView: a private delegate paints
 * each fixed-height row itself, with tint and bold for the active entry, indent by depth, an
 * expander at the right, an elided title and a focus frame, while the view turns off the tree's
 * own indentation, selection, editing and auto-scroll. Mouse taps are matched from press to
 * release by hand, toggling expansion when they land on the expander and otherwise emitting
 * rowTapped; Enter, Return and Space emit it for the current row. showActiveFor asks the model for
 * a page's entry, marks it, opens its parents and eases the scroll bar there through one
 * QPropertyAnimation, which a new outline or model stops first.
 */
#include "bookmark_tree_view.h"

#include "components/app_icons.h"
#include "components/app_styles.h"
#include "viewer/bookmark_tree.h"
#include "viewer/bookmark_tree_model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace {

// The navy accent at alpha 26 of 255, about a tenth opaque, under the active row.
const QColor activeBackground = [] {
    QColor c = AppColors::navy;
    c.setAlpha(26);
    return c;
}();

class BookmarkRowDelegate : public QStyledItemDelegate {
public:
    // Two fonts indexed by the active flag: index 0 has weight 400, index 1 weight 700, both size
    // 13.
    explicit BookmarkRowDelegate(BookmarkTreeView* view) : QStyledItemDelegate(view), m_view(view) {
        for (const bool active : {false, true}) {
            TextStyle style = AppStyles::bodyText();
            style.size = 13;
            style.weight = active ? 700 : 400;
            m_fonts[active] = style.font();
        }
        m_open = AppIcons::icon(QStringLiteral("expand_more"), AppColors::darkText);
        m_closed = AppIcons::icon(QStringLiteral("chevron_right"), AppColors::darkText);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Only the height counts: paint uses the viewport's width, and with uniform row heights
        // every row is 40 px.
        return {1, BookmarkTreeView::rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool active = index.data(BookmarkTreeModel::ActiveRole).toBool();
        // The row spans the viewport whatever the column's width.
        const QRect row(0, option.rect.top(), m_view->viewport()->width(), option.rect.height());
        if (active)
            painter->fillRect(row, activeBackground);
        const int depth = index.data(BookmarkTreeModel::DepthRole).toInt();
        // The text's room ends 4 px before the row's right edge, or 4 px before the expander when
        // there is one.
        int right = row.right() - 4;
        if (m_view->model()->hasChildren(index)) {
            // With expanderSize 20 the box is 28 px square, its right edge at row.right() - 4 and
            // its middle on the row's; the icon is drawn 4 px inside, at 20 px. expanderRectOf
            // builds the same box for hit tests, so the two must change together.
            const QRect expander(right - (BookmarkTreeView::expanderSize + 8) + 1,
                                 row.center().y() - (BookmarkTreeView::expanderSize + 8) / 2,
                                 BookmarkTreeView::expanderSize + 8, BookmarkTreeView::expanderSize + 8);
            const QIcon& icon = m_view->isExpanded(index) ? m_open : m_closed;
            icon.paint(painter, expander.adjusted(4, 4, -4, -4));
            right = expander.left() - 4;
        }
        // The text starts 8 px in plus 16 px per level: an entry at depth 2 starts at x 40.
        const QRect text(row.left() + 8 + depth * BookmarkTreeView::indentStep, row.top(),
                         right - (row.left() + 8 + depth * BookmarkTreeView::indentStep), row.height());
        painter->setFont(m_fonts[active]);
        painter->setPen(active ? AppColors::navy : AppColors::darkText);
        const QString title = index.data(Qt::DisplayRole).toString();
        // Plain text, one line, elided: titles come from the document.
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(m_fonts[active]).elidedText(title, Qt::ElideRight, text.width()));
        // Where the keyboard is: Enter or Space jumps there.
        if (m_view->hasFocus() && index == m_view->currentIndex()) {
            painter->setPen(QPen(AppColors::navy, 1));
            painter->drawRect(row.adjusted(1, 1, -2, -2));
        }
    }

private:
    BookmarkTreeView* m_view;
    QFont m_fonts[2];
    QIcon m_open;
    QIcon m_closed;
};

} // namespace

BookmarkTreeView::BookmarkTreeView(QWidget* parent)
    : QTreeView(parent), m_model(new BookmarkTreeModel(this)),
      m_animation(new QPropertyAnimation(verticalScrollBar(), "value", this)) {
    setModel(m_model);
    setItemDelegate(new BookmarkRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0); // the rows indent themselves
    setUniformRowHeights(true);
    // A double-click is handled as a second press, never as an expand.
    setExpandsOnDoubleClick(false);
    // The current index still moves; with nothing selected, the delegate's frame is the only mark
    // of it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reached by Tab and moved with the arrow keys; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Bookmarks"));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A new current entry would otherwise open its parents and jump to it at once:
    // the screen decides when, and the list eases there.
    setAutoScroll(false);
    // The wheel and arrow steps move 20 px, half a row.
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    QPalette white = palette();
    white.setColor(QPalette::Window, AppColors::white);
    white.setColor(QPalette::Base, AppColors::white);
    setPalette(white);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_animation->setDuration(scrollDurationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
}

void BookmarkTreeView::setOutline(const QList<BookmarkNodePtr>& roots) {
    setPreparedOutline(BookmarkTreeModel::Outline(roots));
}

void BookmarkTreeView::setPreparedOutline(BookmarkTreeModel::Outline outline) {
    // Stopped before the rows change, since a running ease would aim at an offset taken from the
    // old rows.
    m_animation->stop();
    m_model->setPreparedOutline(std::move(outline));
}

void BookmarkTreeView::setOutlineModel(BookmarkTreeModel* model) {
    // Swapping in the same model does nothing.
    if (model == m_model)
        return;
    m_animation->stop();
    BookmarkTreeModel* own = m_model;
    m_model = model;
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, m_animation, &QPropertyAnimation::stop);
    // The replaced model is deleted only when this view is its parent; a model passed in earlier
    // is left to its owner.
    if (own->QObject::parent() == this)
        delete own;
}

// The index goes to setActive even when invalid; showActive then does nothing more.
void BookmarkTreeView::showActiveFor(int page, bool reveal) {
    const QModelIndex active = m_model->activeIndexFor(page);
    m_model->setActive(active);
    showActive(active, reveal);
}

void BookmarkTreeView::showActive(const QModelIndex& active, bool reveal) {
    if (!active.isValid())
        return;
    // Only the current index changes; the delegate frames it while the view has focus.
    selectionModel()->setCurrentIndex(active, QItemSelectionModel::ClearAndSelect);
    if (!reveal)
        return;
    // Opens each closed ancestor, from the nearest up to the top level.
    for (QModelIndex parent = active.parent(); parent.isValid(); parent = parent.parent())
        if (!isExpanded(parent))
            expand(parent);
    // A hidden view gets its parents opened but no scroll.
    if (!isVisible())
        return;
    // Lays out first so that visualRect reflects the rows just opened.
    executeDelayedItemsLayout();
    // visualRect is in viewport coordinates; adding verticalOffset gives the row's y in the whole
    // list, and dividing by 40 its shown row number: y 120 at offset 80 is row 5.
    const int top = visualRect(active).top() + verticalOffset();
    animateScrollTo(BookmarkTree::scrollTarget(top / rowHeight, maxScroll()));
}

void BookmarkTreeView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Only bare or keypad keys tap; with another modifier the key goes to QTreeView. A tap key
        // is consumed even when there is no current row.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (const QModelIndex current = currentIndex(); current.isValid())
                Q_EMIT rowTapped(m_model->nodeAt(current));
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

QModelIndex BookmarkTreeView::shownRow(int row) const {
    // Walks indexBelow from the first top-level row, so only open rows count; a negative row or
    // one past the end gives an invalid index.
    QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = indexBelow(index);
    return row >= 0 ? index : QModelIndex();
}

QList<BookmarkTreeView::Row> BookmarkTreeView::rows() const {
    QList<Row> rows;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index))
        rows.append({m_model->nodeAt(index), index.data(BookmarkTreeModel::DepthRole).toInt(),
                     index.data(BookmarkTreeModel::ActiveRole).toBool(), isExpanded(index)});
    return rows;
}

QRect BookmarkTreeView::rowRect(int row) const {
    const QModelIndex index = shownRow(row);
    if (!index.isValid())
        return {};
    const QRect rect = visualRect(index);
    // Widened to the viewport's width, as the delegate paints the row.
    return {0, rect.top(), viewport()->width(), rect.height()};
}

QRect BookmarkTreeView::expanderRectOf(const QRect& row) const {
    const int side = expanderSize + 8;
    return {row.right() - 4 - side + 1, row.center().y() - side / 2, side, side};
}

QRect BookmarkTreeView::expanderRect(int row) const {
    const QModelIndex index = shownRow(row);
    // No rect for a row without children, matching the delegate, which draws no expander there.
    if (!index.isValid() || !m_model->hasChildren(index))
        return {};
    return expanderRectOf(rowRect(row));
}

int BookmarkTreeView::maxScroll() const {
    // The scroll range follows the rows only once the view has laid them out.
    const_cast<BookmarkTreeView*>(this)->executeDelayedItemsLayout();
    return verticalScrollBar()->maximum();
}

void BookmarkTreeView::animateScrollTo(int target) {
    m_animation->stop();
    // Starts from where the bar is now, so a new target during an ease continues from the current
    // offset.
    m_animation->setStartValue(verticalScrollBar()->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

bool BookmarkTreeView::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void BookmarkTreeView::mousePressEvent(QMouseEvent* event) {
    // Taps are handled here, on release over the pressed row: the view's own
    // handling would select and expand rows.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    event->accept();
}

void BookmarkTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Each click of a double-click counts as a press, so the release after it makes a second tap.
    mousePressEvent(event);
}

void BookmarkTreeView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The pressed row is cleared on every release; being persistent, it follows moved rows and
    // becomes invalid if its row is removed.
    const QPersistentModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
    event->accept();
    if (event->button() != Qt::LeftButton || !index.isValid() || index != pressed)
        return;
    const QRect visual = visualRect(index);
    const QRect row(0, visual.top(), viewport()->width(), visual.height());
    // A tap on the expander only opens or closes the row and emits nothing.
    if (m_model->hasChildren(index) && expanderRectOf(row).contains(at)) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    // The model and its rows outlive the handling of the tap, whatever the screen does with it.
    Q_EMIT rowTapped(m_model->nodeAt(index));
}
