#pragma once

#include "opened_pdf.h"

#include <QByteArray>
#include <QString>

namespace PdfEngine {

// Appends to `target` a copy of `sourcePage` at its stored size (crop box,
// before rotation) declaring the same rotation, so it shows and prints as the
// source page does. The source must stay open until `target` is saved.
void appendPageCopy(QPDF& target, QPDFPageObjectHelper sourcePage);

// A one-page document holding a copy of the page at `pageIndex` (0-based).
QByteArray buildPageCopy(OpenedPdf& source, int pageIndex);
// The same, read from `sourceFile` and written to `outputPath` (replacing it).
void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath);

} // namespace PdfEngine
