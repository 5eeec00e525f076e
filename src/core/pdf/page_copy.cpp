#include "page_copy.h"

#include "optional_content.h"
#include "page_drawing.h"
#include "pdf_error.h"
#include "pdf_output.h"

namespace PdfEngine {

void appendPageCopy(ForeignCopier& into, QPDFPageObjectHelper sourcePage) {
    const PageGeometry geometry = PageGeometry::of(sourcePage);
    QPDFObjectHandle pageTemplate = makePageTemplate(sourcePage, geometry, into);
    addPageWithTemplate(into.target(), geometry.width(), geometry.height(), geometry.rotation(), pageTemplate,
                        geometry.boxToOrigin());
}

QByteArray buildPageCopy(OpenedPdf& source, int pageIndex) {
    return withPdfErrors([&] {
        QPDFPageObjectHelper page = source.page(pageIndex);
        auto target = newEmptyPdf();
        ForeignCopier copier(*target);
        carryOptionalContent(source.qpdf(), copier);
        appendPageCopy(copier, page);
        return savePdfToBytes(*target);
    });
}

void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath) {
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    writeFileAtomically(outputPath, buildPageCopy(source, pageIndex));
}

} // namespace PdfEngine
