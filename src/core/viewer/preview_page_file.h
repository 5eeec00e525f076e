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

} // namespace PreviewPageFile
