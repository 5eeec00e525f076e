#include "page_selection.h"

#include "optional_content.h"
#include "page_drawing.h"
#include "pdf_failure.h"
#include "standard_papers.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace PdfEngine {

std::string selectedPagesLine(int fromPage, int toPage) {
    return "Generating PDF for pages " + std::to_string(fromPage) + " to " + std::to_string(toPage);
}

bool isOversize(const PageGeometry& geometry) {
    // Any paper the screens offer, turned either way, will do: the page prints
    // whole on it. Only a page larger than all of them is left blank.
    return !fitsSomePaper(geometry.width(), geometry.height());
}

void selectPages(PdfDocument& source, int fromPage, int toPage, BlankPageSource& blank,
                 const std::function<void(QPDF& result)>& save) {
    if (fromPage < 1)
        throw PdfFailure("Invalid page range: the first page is " + std::to_string(fromPage));
    auto target = newEmptyPdf();
    ForeignCopier copier(*target);
    withPdfFailures([&] {
        carryOptionalContent(source.qpdf(), copier);

        // Pages after the source's last are skipped.
        for (int i = fromPage - 1; i < toPage && source.hasPage(i); ++i) {
            QPDFPageObjectHelper page = source.page(i);
            const PageGeometry geometry = PageGeometry::of(page);
            const QPDFPageObjectHelper* blankPage = isOversize(geometry) ? blank.page() : nullptr;
            if (blankPage) {
                // An empty page of the oversize page's size with the blank drawn in its top-left corner.
                const PageGeometry& blankGeometry = blank.geometry();
                QPDFObjectHandle blankTemplate = makePageTemplate(*blankPage, blankGeometry, copier);
                QPDFMatrix placement =
                    placeAtTopLeft(0, 0, blankGeometry.displayedHeight(), geometry.height());
                placement.concat(blankGeometry.toDisplayed());
                addPageWithTemplate(*target, geometry.width(), geometry.height(), geometry.rotation(),
                                    blankTemplate, placement);
            } else {
                appendPageCopy(copier, page);
            }
        }
        if (QPDFPageDocumentHelper(*target).getAllPages().empty())
            addPageWithTemplate(*target, 595, 842, 0, QPDFObjectHandle::newNull(), QPDFMatrix());
    });
    // Outside the wrapping above: what `save` throws reaches the caller as it is.
    save(*target);
}

} // namespace PdfEngine
