/*
 * Flattens an outline into numbered entries so the item model can address each node by its entry
 * number, stored as the index's internal id. The Outline constructor walks the tree once,
 * recording each entry's parent, row, depth and children and building lookups by node address and
 * by page; index, parent, rowCount and data then read only those arrays. Outlines are swapped in
 * or out whole inside a model reset; afterwards only the active entry changes, signalled per row.
 */
#include "bookmark_tree_model.h"

#include <algorithm>
#include <utility>

BookmarkTreeModel::BookmarkTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

BookmarkTreeModel::Outline::Outline(const QList<BookmarkNodePtr>& rootNodes) {
    // Depth-first without recursion: outlines can nest arbitrarily deep.
    struct Pending {
        BookmarkNodePtr node;
        int parent;
        int row;
        int depth;
    };
    std::vector<Pending> stack;
    // Roots are pushed in reverse so the first root pops first and entries are numbered in
    // pre-order.
    for (qsizetype i = rootNodes.size(); i-- > 0;)
        stack.push_back({rootNodes[i], -1, int(i), 0});
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        // Null nodes are skipped and get no entry.
        if (!next.node)
            continue;
        // An entry's number is its position in entries; a parent is always numbered before its
        // children, so entries[next.parent] exists.
        const int entry = int(entries.size());
        entries.append({next.node, next.parent, next.row, next.depth, {}});
        if (next.parent < 0)
            roots.append(entry);
        else
            entries[next.parent].children.append(entry);
        // A node that appears twice maps to its later entry.
        entryOf.insert(next.node.get(), entry);
        if (const std::optional<int> page = next.node->pageNumber())
            byPage.emplace_back(*page, entry);
        const QList<BookmarkNodePtr>& children = next.node->children();
        for (qsizetype i = children.size(); i-- > 0;)
            stack.push_back({children[i], entry, int(i), next.depth + 1});
    }
    // Entry numbers follow depth-first order, so among equal pages the greater number is the later entry.
    std::sort(byPage.begin(), byPage.end());
}

void BookmarkTreeModel::setOutline(const QList<BookmarkNodePtr>& roots) {
    setPreparedOutline(Outline(roots));
}

void BookmarkTreeModel::setPreparedOutline(Outline outline) {
    beginResetModel();
    m_outline = std::move(outline);
    m_active = -1;
    endResetModel();
}

BookmarkTreeModel::Outline BookmarkTreeModel::takeOutline() {
    beginResetModel();
    // std::exchange leaves an empty Outline, so the model has zero rows after the reset.
    Outline taken = std::exchange(m_outline, Outline());
    m_active = -1;
    endResetModel();
    return taken;
}

BookmarkNodePtr BookmarkTreeModel::nodeAt(const QModelIndex& index) const {
    // The model check rejects indexes from other models, whose internal id would name an unrelated
    // entry.
    if (!index.isValid() || index.model() != this)
        return {};
    return m_outline.entries[qsizetype(index.internalId())].node;
}

QModelIndex BookmarkTreeModel::indexOfEntry(int entry) const {
    if (entry < 0 || entry >= m_outline.entries.size())
        return {};
    // The row comes from the entry so the index matches the one index() builds.
    return createIndex(m_outline.entries[qsizetype(entry)].row, 0, quintptr(entry));
}

QModelIndex BookmarkTreeModel::indexOf(const BookmarkNode* node) const {
    return indexOfEntry(m_outline.entryOf.value(node, -1));
}

QModelIndex BookmarkTreeModel::activeIndexFor(int page) const {
    // Pairing with INT_MAX makes upper_bound land after every pair with page up to `page`; the
    // pair before it has the greatest page and latest entry. Example: (3,1),(5,2),(5,7) with page
    // 6 gives entry 7; page 2 gives none.
    const auto after =
        std::upper_bound(m_outline.byPage.begin(), m_outline.byPage.end(), std::make_pair(page, INT_MAX));
    if (after == m_outline.byPage.begin())
        return {};
    return indexOfEntry(std::prev(after)->second);
}

void BookmarkTreeModel::setActive(const QModelIndex& index) {
    const int entry = index.isValid() && index.model() == this ? int(index.internalId()) : -1;
    // Same entry: no signal is sent.
    if (entry == m_active)
        return;
    // The old index is taken before m_active changes so that row repaints as inactive.
    const QModelIndex before = indexOfEntry(m_active);
    m_active = entry;
    if (before.isValid())
        Q_EMIT dataChanged(before, before, {ActiveRole});
    if (index.isValid())
        Q_EMIT dataChanged(index, index, {ActiveRole});
}

QModelIndex BookmarkTreeModel::activeIndex() const {
    return indexOfEntry(m_active);
}

QModelIndex BookmarkTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists.
    if (column != 0 || row < 0)
        return {};
    // A parent's internal id is its entry number; the top level reads roots.
    const QList<int>& rows =
        parent.isValid() ? m_outline.entries[qsizetype(parent.internalId())].children : m_outline.roots;
    if (row >= rows.size())
        return {};
    return createIndex(row, 0, quintptr(rows[row]));
}

QModelIndex BookmarkTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // Top-level entries store parent -1, which indexOfEntry turns into the invalid root index.
    return indexOfEntry(m_outline.entries[qsizetype(child.internalId())].parent);
}

int BookmarkTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt's item models expect.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? m_outline.entries[qsizetype(parent.internalId())].children.size()
                                : m_outline.roots.size());
}

int BookmarkTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant BookmarkTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Outline::Entry& entry = m_outline.entries[qsizetype(index.internalId())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.node->title();
    case NodeRole:
        return QVariant::fromValue(entry.node);
    case ActiveRole:
        // Computed per row, so changing the active entry needs only ActiveRole updates on the two
        // rows involved.
        return int(index.internalId()) == m_active;
    case DepthRole:
        return entry.depth;
    default:
        return {};
    }
}
