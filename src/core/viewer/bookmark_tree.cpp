/*
 * Works on an outline of shared nodes plus a caller-owned open-state map keyed by node address.
 * findActivePath finds the chain down to a page's node, expandAncestors opens that chain,
 * findIndexInTree and countVisibleNodes give the node's row among visible rows, and scrollTarget
 * turns the row into a scroll position. visibleRows flattens the open part with depths.
 */
#include "bookmark_tree.h"

#include <algorithm>

namespace BookmarkTree {

bool isExpanded(const ExpandedNodes& expanded, const BookmarkNode* node) {
    // A node missing from the map reads as collapsed, and no entry is added.
    return expanded.value(node, false);
}

void toggle(ExpandedNodes& expanded, const BookmarkNode* node) {
    // insert always stores an entry, so a closed node stays in the map as false.
    expanded.insert(node, !isExpanded(expanded, node));
}

namespace {

// path is the chain from the top to the node being visited; best starts at -1 so any page from 0
// up qualifies, and result copies path at each new best.
void visit(const QList<BookmarkNodePtr>& nodes, int page, QList<BookmarkNodePtr>& path, int& best,
           std::optional<QList<BookmarkNodePtr>>& result) {
    for (const BookmarkNodePtr& node : nodes) {
        path.append(node);
        const std::optional<int> p = node->pageNumber();
        // >= hands equal pages to the later node in pre-order.
        if (p && *p <= page && *p >= best) {
            best = *p;
            result = path;
        }
        visit(node->children(), page, path, best, result);
        // Pops this node so the path ends at its parent again before the next sibling.
        path.removeLast();
    }
}

bool hasOpenChildren(const ExpandedNodes& expanded, const BookmarkNode* node) {
    return !node->children().isEmpty() && isExpanded(expanded, node);
}

} // namespace

std::optional<QList<BookmarkNodePtr>> findActivePath(const QList<BookmarkNodePtr>& nodes, int page) {
    int best = -1;
    std::optional<QList<BookmarkNodePtr>> result;
    QList<BookmarkNodePtr> path;
    visit(nodes, page, path, best, result);
    return result;
}

int findIndexInTree(const QList<BookmarkNodePtr>& nodes, const BookmarkNode* sought,
                    const ExpandedNodes& expanded, int currentIndex) {
    for (const BookmarkNodePtr& node : nodes) {
        if (node.get() == sought)
            return currentIndex;
        ++currentIndex;
        // Only open nodes give their children rows; children of a collapsed node are neither
        // searched nor counted.
        if (hasOpenChildren(expanded, node.get())) {
            const int found = findIndexInTree(node->children(), sought, expanded, currentIndex);
            if (found != -1)
                return found;
            // Skips past this subtree's visible rows: an open node at index 0 with two closed
            // children moves the next sibling to 3.
            currentIndex = countVisibleNodes(node->children(), expanded, currentIndex);
        }
    }
    return -1;
}

int countVisibleNodes(const QList<BookmarkNodePtr>& nodes, const ExpandedNodes& expanded, int count) {
    for (const BookmarkNodePtr& node : nodes) {
        ++count;
        if (hasOpenChildren(expanded, node.get()))
            count = countVisibleNodes(node->children(), expanded, count);
    }
    return count;
}

QList<VisibleRow> visibleRows(const QList<BookmarkNodePtr>& nodes, const ExpandedNodes& expanded,
                              int indent) {
    QList<VisibleRow> rows;
    for (const BookmarkNodePtr& node : nodes) {
        rows.append({node, indent});
        if (hasOpenChildren(expanded, node.get()))
            rows.append(visibleRows(node->children(), expanded, indent + 1));
    }
    return rows;
}

bool expandAncestors(const QList<BookmarkNodePtr>& path, ExpandedNodes& expanded) {
    bool changed = false;
    // i + 1 < size stops before the last node, so the active node itself is never opened; a path
    // of zero or one node changes nothing.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (!isExpanded(expanded, path[i].get())) {
            expanded.insert(path[i].get(), true);
            changed = true;
        }
    }
    return changed;
}

int scrollTarget(int index, int maxScroll) {
    // Example: index 5 gives 200, then clamped to maxScroll; a negative maxScroll counts as 0.
    return std::clamp(index * rowExtent, 0, std::max(0, maxScroll));
}

} // namespace BookmarkTree
