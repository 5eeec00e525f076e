#pragma once

#include "opened_pdf.h"
#include "page_drawing.h" // appendPageCopy

#include <QByteArray>
#include <QString>

namespace PdfEngine {

// A one-page document holding a copy of the page at `pageIndex` (0-based).
QByteArray buildPageCopy(OpenedPdf& source, int pageIndex);
// The same, read from `sourceFile` and written to `outputPath` (replacing it).
void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath);

} // namespace PdfEngine
