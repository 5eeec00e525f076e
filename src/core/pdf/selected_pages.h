#pragma once

#include "opened_pdf.h"

#include <QByteArray>
#include <QString>

namespace PdfEngine {

// The blank page that stands in for pages too large to print.
inline constexpr const char* blankPageAsset = ":/assets/empty.pdf";

// The selected-pages document: source pages fromPage..toPage (1-based, both
// included; pages after the source's last are skipped), each copied one to one
// at its own size and rotation; a page that fits none of the papers in either
// orientation (larger than SuperB) becomes an empty page of its size carrying
// the first page of `blankPagePath`. A range with no page gives
// one empty 595 x 842 page so that the result is a valid PDF. Writes the
// "Generating PDF for pages ..." line. Throws PdfError when fromPage < 1.
QByteArray buildSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage,
                                 const QString& blankPagePath = QLatin1String(blankPageAsset));
// The same written to `outputPath` (replaced only once written completely),
// without holding the whole document in memory.
void writeSelectedPagesPdf(OpenedPdf& source, int fromPage, int toPage, const QString& outputPath,
                           const QString& blankPagePath = QLatin1String(blankPageAsset));
// The same from a file, written as "selected_pages_<ms>.pdf" in `outputFolder`; returns its path.
QString generateSelectedPagesPdf(const QString& sourceFile, int fromPage, int toPage,
                                 const QString& outputFolder,
                                 const QString& blankPagePath = QLatin1String(blankPageAsset));

} // namespace PdfEngine
