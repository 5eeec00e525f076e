#pragma once

#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "viewer/page_not_shown.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPdfDocument;

// The viewer numbers pages as Qt PDF reads the file, the engine as QPDF reads
// (and repairs) its page tree. On a damaged document the two can differ, and
// the page the user pressed Current Page on must still be the page printed.
namespace ShownPage {

// The page shown cannot be found among the engine's pages: nothing is printed.
using NotFound = PageNotShown;

// The 0-based index, in `engine`'s numbering, of the page that `viewer` (the
// same file opened with Qt PDF) shows at `viewerIndex`: the nearest engine
// page, trying the same number first, whose copy renders like the viewer's
// page (annotations left out on both sides); throws NotFound, with a message
// for the user, when none does.
int engineIndex(OpenedPdf& engine, QPdfDocument& viewer, int viewerIndex);

// Whether two renders of the same size show the same page: the pixels that
// differ clearly are a small part of those with ink (anti-aliasing of edges
// aside). Greyscale images; unequal sizes never match.
bool rendersAlike(const QImage& first, const QImage& second);

// Page `index` of `document` in grey on white, its longer side `longSide` pixels,
// or at `size` when given; a null image when it cannot be rendered.
QImage renderGrey(QPdfDocument& document, int index, QSize size);
QSize renderSize(QSizeF pagePoints, int longSide);

// The current-page file (see PreviewPageFile::write) for the page that a viewer
// showing `shownFile` numbers `shownIndex`: on a damaged document whose page
// tree QPDF and Qt PDF read differently, the engine's page that renders like
// it. Throws NotFound, whose message is for the user, when there is none.
QString writePageFile(OpenedPdf& source, const QString& shownFile, int shownIndex);

} // namespace ShownPage
