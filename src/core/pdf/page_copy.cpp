/*
 * Makes a one-page PDF holding a copy of one source page together with the source's layer
 * configuration, returned as bytes or written to a file.
 */
#include "page_copy.h"

#include "optional_content.h"
#include "page_drawing.h"
#include "pdf_error.h"
#include "pdf_output.h"

namespace PdfEngine {

QByteArray buildPageCopy(OpenedPdf& source, int pageIndex) {
    return withPdfErrors([&] {
        QPDFPageObjectHelper page = source.page(pageIndex);
        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(source.qpdf(), copier);
        appendPageCopy(copier, page);
        // Saved inside the wrapper while `source` is still open, since the copied page's content
        // is read from it only when the target is written.
        return savePdfToBytes(*target);
    });
}

void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath) {
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    writeFileAtomically(outputPath, buildPageCopy(source, pageIndex));
}

} // namespace PdfEngine
