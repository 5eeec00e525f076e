#pragma once

#include "models/bookmark_node.h"

#include <QHash>
#include <QList>

#include <optional>

// The outline as the side panel shows it: which nodes are open, which rows are
// visible, which node belongs to a page. Nodes are told apart by identity.
namespace BookmarkTree {

// Open state by node identity; a node without an entry is collapsed.
using ExpandedNodes = QHash<const BookmarkNode*, bool>;

// Height of one row when the list scrolls to a node.
inline constexpr int rowExtent = 40;

bool isExpanded(const ExpandedNodes& expanded, const BookmarkNode* node);
// Flips a node's entry (collapsed -> expanded -> collapsed).
void toggle(ExpandedNodes& expanded, const BookmarkNode* node);

// The path from the top level down to the node that is active on `page`: the
// node with the greatest page number not above `page`, the later one in
// depth-first pre-order among equal page numbers, expanded or not. None when
// no node has a page number up to `page`.
std::optional<QList<BookmarkNodePtr>> findActivePath(const QList<BookmarkNodePtr>& nodes, int page);

// 0-based row of `sought` among the visible rows of `nodes`, counting from
// `currentIndex`; -1 when it is not visible (a collapsed ancestor) or absent.
int findIndexInTree(const QList<BookmarkNodePtr>& nodes, const BookmarkNode* sought,
                    const ExpandedNodes& expanded, int currentIndex = 0);

// `count` plus the number of visible rows of `nodes` and their open descendants.
int countVisibleNodes(const QList<BookmarkNodePtr>& nodes, const ExpandedNodes& expanded, int count);

// One shown row: the node and how deep it sits.
struct VisibleRow {
    BookmarkNodePtr node;
    int indent = 0;
};
QList<VisibleRow> visibleRows(const QList<BookmarkNodePtr>& nodes, const ExpandedNodes& expanded,
                              int indent = 0);

// Opens every node of the path but the last; true when one was closed before.
// Never closes anything.
bool expandAncestors(const QList<BookmarkNodePtr>& path, ExpandedNodes& expanded);

// Where the list scrolls to show the row at `index`: index x 40, kept within
// 0..maxScroll.
int scrollTarget(int index, int maxScroll);

} // namespace BookmarkTree
