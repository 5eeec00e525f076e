#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class BookmarkNode;

// Nodes are shared and immutable; a node's identity is its address, so two
// entries with the same title and page stay two different nodes.
using BookmarkNodePtr = std::shared_ptr<const BookmarkNode>;

// One outline entry of a document and the entries below it.
class BookmarkNode {
public:
    BookmarkNode(QString title, std::optional<int> pageNumber, QList<BookmarkNodePtr> children);

    static BookmarkNodePtr create(QString title, std::optional<int> pageNumber,
                                  QList<BookmarkNodePtr> children = {});

    // Empty when the entry has no title.
    const QString& title() const { return m_title; }
    // 1-based page the entry points to; 0 for a page outside the document;
    // none when no destination could be found.
    std::optional<int> pageNumber() const { return m_pageNumber; }
    const QList<BookmarkNodePtr>& children() const { return m_children; }

private:
    QString m_title;
    std::optional<int> m_pageNumber;
    QList<BookmarkNodePtr> m_children;
};
