#pragma once

#include "models/bookmark_node.h"
#include "viewer/bookmark_tree_model.h"

#include <QTreeView>

class QPropertyAnimation;

// The outline in the viewer's side panel: a tree view over the document's
// outline model, which lays out and paints only the rows in view. A row shows
// its title on one line (elided), indented by depth, the active entry on a
// tinted background in bold, and an expander at the right for entries with
// children. It reports taps; the screen decides what they mean.
class BookmarkTreeView : public QTreeView {
    Q_OBJECT
public:
    struct Row {
        BookmarkNodePtr node;
        int indent = 0;
        bool active = false;
        bool expanded = false;
    };

    static constexpr int rowHeight = 40;
    static constexpr int indentStep = 16;
    static constexpr int expanderSize = 20;
    static constexpr int scrollDurationMs = 300;

    explicit BookmarkTreeView(QWidget* parent = nullptr);

    BookmarkTreeModel* outline() const { return m_model; }
    // Shows `model` (which outlives this view, or goes with it) instead of the view's own.
    void setOutlineModel(BookmarkTreeModel* model);
    void setOutline(const QList<BookmarkNodePtr>& roots);
    // The same, from rows made on a worker.
    void setPreparedOutline(BookmarkTreeModel::Outline outline);

    // Marks the entry active on a 1-based page and, when `reveal`, opens its
    // parents and eases the list to it; nothing is rebuilt.
    void showActiveFor(int page, bool reveal = true);
    // The same for an entry the model already marks active (invalid: none).
    void showActive(const QModelIndex& active, bool reveal = true);

    // The rows as shown now, top to bottom (walks the open rows: for tests and accessibility).
    QList<Row> rows() const;
    // Where a shown row and its expander are, in viewport coordinates; empty when there is none.
    QRect rowRect(int row) const;
    QRect expanderRect(int row) const;

    // The greatest scroll offset of the list as it is now.
    int maxScroll() const;
    // Eases the list to a scroll offset over 300 ms.
    void animateScrollTo(int target);
    bool isAnimating() const;

Q_SIGNALS:
    void rowTapped(const BookmarkNodePtr& node);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QModelIndex shownRow(int row) const;
    QRect expanderRectOf(const QRect& rowRect) const;

    BookmarkTreeModel* m_model;
    QPropertyAnimation* m_animation;
    QPersistentModelIndex m_pressed;
};
