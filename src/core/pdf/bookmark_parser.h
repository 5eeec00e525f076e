#pragma once

#include "models/bookmark_node.h"
#include "opened_pdf.h"

#include <QList>
#include <QString>

namespace PdfEngine {

// The document's outline as a tree, in outline order. An entry's page comes
// from its explicit destination, else from its named destination (the catalog's
// /Dests dictionary or the /Names /Dests tree); a page outside the document
// gives page 0. An entry whose destination is malformed keeps no page and
// writes "Destination or Named destination invalid for: <title>".
// Throws PdfError when the outline itself cannot be read.
QList<BookmarkNodePtr> parseBookmarks(OpenedPdf& pdf);
QList<BookmarkNodePtr> readBookmarks(const QString& file);

} // namespace PdfEngine
