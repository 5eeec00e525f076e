/*
 * Answers size questions about PDF pages: a file's page count, a page's stored size and rotation,
 * and its displayed size in inches, each read through PageGeometry with failures reported as
 * PdfError.
 */
#include "page_size.h"

#include "page_geometry.h"
#include "pdf_error.h"

namespace PdfEngine {

int pageCount(const QString& file) {
    OpenedPdf pdf = OpenedPdf::readFile(file);
    return pdf.pageCount();
}

PageSize pageSize(OpenedPdf& pdf, int pageIndex) {
    return withPdfErrors([&] {
        const PageGeometry geometry = PageGeometry::of(pdf.page(pageIndex));
        return PageSize{geometry.width(), geometry.height(), geometry.rotation()};
    });
}

PageInfo pageInfo(OpenedPdf& pdf, int pageIndex) {
    return withPdfErrors([&] {
        const PageGeometry geometry = PageGeometry::of(pdf.page(pageIndex));
        return PageInfo::fromPoints(geometry.displayedWidth(), geometry.displayedHeight());
    });
}

PageInfo getPdfInfo(const QString& file) {
    OpenedPdf pdf = OpenedPdf::readFile(file);
    // A file without pages makes page(0) throw PdfError.
    return pageInfo(pdf, 0);
}

} // namespace PdfEngine
