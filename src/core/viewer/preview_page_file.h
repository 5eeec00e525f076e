#pragma once

#include "pdf/opened_pdf.h"

#include <QString>

// The one-page document that the current-page print screen starts from.
namespace PreviewPageFile {

inline const QString fileName = QStringLiteral("preview_page_temp.pdf");

// Writes a copy of the page at `pageIndex` (0-based) of `source`, same size and
// rotation, to the documents folder under `fileName`, replacing the previous
// one in one step, and returns its path. Throws PdfError, or AppError when the
// folder cannot be had.
QString write(OpenedPdf& source, int pageIndex);

// The same for the page that a viewer showing `shownFile` (opened with Qt PDF)
// numbers `shownIndex`: on a damaged document whose page tree QPDF and Qt PDF
// read differently, the engine's page that renders like it. Throws
// ShownPage::NotFound, whose message is for the user, when there is none.
QString writeShown(OpenedPdf& source, const QString& shownFile, int shownIndex);

} // namespace PreviewPageFile
