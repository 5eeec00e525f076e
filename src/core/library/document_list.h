#pragma once

#include "library/document_files.h"
#include "models/document.h"

#include <QList>
#include <QSet>
#include <QString>

// The list screen's rules that need no window.
namespace DocumentList {

// Ascending by title, comparing UTF-16 code units (every upper-case ASCII
// letter before every lower-case one); equal titles keep the shop's order.
void sortByTitle(QList<Document>& documents);

// The title with every backslash removed; the id when the title is empty.
QString displayTitle(const Document& document);

struct Classification {
    QSet<QString> current;
    QSet<QString> olderOnly;
};
// Classifies every document in order, with the console lines of each. The
// folder is listed once for the whole list; each current file is looked up on disk.
Classification classifyAll(const QString& folder, const QList<Document>& documents);

// Columns of the grid for an available width: one per 250 px, 1 to 4.
int columnCount(int availableWidth);

} // namespace DocumentList
