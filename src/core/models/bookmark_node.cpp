/*
 * Makes outline nodes and hands them out as shared pointers to const, so no holder can change a
 * node once built.
 */
#include "bookmark_node.h"

BookmarkNode::BookmarkNode(QString title, std::optional<int> pageNumber, QList<BookmarkNodePtr> children)
    : m_title(std::move(title)), m_pageNumber(pageNumber), m_children(std::move(children)) {}

BookmarkNodePtr BookmarkNode::create(QString title, std::optional<int> pageNumber,
                                     QList<BookmarkNodePtr> children) {
    return std::make_shared<const BookmarkNode>(std::move(title), pageNumber, std::move(children));
}
