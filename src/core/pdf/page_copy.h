#pragma once

#include "foreign_copy.h"
#include "opened_pdf.h"

#include <QByteArray>
#include <QString>

namespace PdfEngine {

// Appends to the copier's target a copy of `sourcePage` at its stored size (crop box,
// before rotation) declaring the same rotation, so it shows and prints as the
// source page does. The source must stay open until the target is saved.
void appendPageCopy(ForeignCopier& into, QPDFPageObjectHelper sourcePage);

// A one-page document holding a copy of the page at `pageIndex` (0-based).
QByteArray buildPageCopy(OpenedPdf& source, int pageIndex);
// The same, read from `sourceFile` and written to `outputPath` (replacing it).
void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath);

} // namespace PdfEngine
