#pragma once

#include "models/bookmark_node.h"

#include <QAbstractItemModel>
#include <QHash>

#include <vector>

// A document's outline as an item model, one column, for a tree view that
// lays out only the rows in view. Built once per document; what changes
// afterwards is only which entry is active (dataChanged on its row), so a page
// change never rebuilds rows.
class BookmarkTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        NodeRole = Qt::UserRole + 1, // the BookmarkNodePtr (as QVariant of a pointer holder)
        ActiveRole,                  // bool
        DepthRole,                   // int, 0 at the top level
    };

    // The rows and lookups of an outline, made on any thread (a manual's
    // tens of thousands of entries take the UI thread too long), then taken
    // by a model at once.
    class Outline {
    public:
        Outline() = default;
        explicit Outline(const QList<BookmarkNodePtr>& roots);

    private:
        friend class BookmarkTreeModel;
        struct Entry {
            BookmarkNodePtr node;
            int parent = -1; // entry number, -1 at the top level
            int row = 0;
            int depth = 0;
            QList<int> children;
        };
        // Implicitly shared, so that handing the rows over from the worker copies nothing.
        QList<Entry> entries; // depth-first order
        QList<int> roots;
        QHash<const BookmarkNode*, int> entryOf;
        QList<std::pair<int, int>> byPage; // (page, entry) sorted: the active-entry lookup
    };

    explicit BookmarkTreeModel(QObject* parent = nullptr);

    void setOutline(const QList<BookmarkNodePtr>& roots);
    void setPreparedOutline(Outline outline);
    // Empties the model and hands its rows over (to be freed on the thread that made them).
    Outline takeOutline();
    int entryCount() const { return int(m_outline.entries.size()); }

    BookmarkNodePtr nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const BookmarkNode* node) const;

    // The entry that is active on a 1-based page: the one with the greatest
    // page number not above it, the later in depth-first order among equals;
    // invalid when none.
    QModelIndex activeIndexFor(int page) const;
    // Marks one entry active (invalid: none).
    void setActive(const QModelIndex& index);
    QModelIndex activeIndex() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QModelIndex indexOfEntry(int entry) const;

    Outline m_outline;
    int m_active = -1;
};

Q_DECLARE_METATYPE(BookmarkNodePtr)
