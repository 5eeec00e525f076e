#include "page_copy.h"

#include "page_drawing.h"
#include "pdf_error.h"
#include "pdf_output.h"

namespace PdfEngine {

void appendPageCopy(QPDF& target, QPDFPageObjectHelper sourcePage) {
    const PageGeometry geometry = PageGeometry::of(sourcePage);
    QPDFObjectHandle pageTemplate = makePageTemplate(sourcePage, geometry, target);
    addPageWithTemplate(target, geometry.width(), geometry.height(), geometry.rotation(), pageTemplate,
                        geometry.boxToOrigin());
}

QByteArray buildPageCopy(OpenedPdf& source, int pageIndex) {
    return withPdfErrors([&] {
        QPDFPageObjectHelper page = source.page(pageIndex);
        auto target = newEmptyPdf();
        appendPageCopy(*target, page);
        return savePdfToBytes(*target);
    });
}

void copyPageToFile(const QString& sourceFile, int pageIndex, const QString& outputPath) {
    OpenedPdf source = OpenedPdf::readFile(sourceFile);
    writeFileAtomically(outputPath, buildPageCopy(source, pageIndex));
}

} // namespace PdfEngine
