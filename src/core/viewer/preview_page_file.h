#pragma once

#include "pdf/opened_pdf.h"

#include <QString>

// The one-page document that the current-page print screen starts from.
namespace PreviewPageFile {

inline const QString fileName = QStringLiteral("preview_page_temp.pdf");

// The application's documents folder, "tavrel_docs" in the user's documents
// directory; created when missing. Throws PdfError when it cannot be.
QString documentsFolder();

// Writes a copy of the page at `pageIndex` (0-based) of `source`, same size and
// rotation, to the documents folder under `fileName`, replacing the previous
// one in one step, and returns its path. Throws PdfError.
QString write(OpenedPdf& source, int pageIndex);

} // namespace PreviewPageFile
