/*
 * Makes the page-range documents. makeMarkDocument writes each page directly with qpdf, while
 * makeSizedDocument builds one PageRecipe per size and leaves the drawing to makePdf.
 */
#include "mark_document.h"

#include "pdf_fixture.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>

namespace PdfFixture {

QByteArray makeMarkDocument(int pageCount, double width, double height, double side) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 0; i < pageCount; ++i) {
        std::ostringstream content;
        // The classic locale keeps a '.' decimal point whatever the global locale is.
        content.imbue(std::locale::classic());
        // The square's bottom lies at height - 72 - side in PDF's upward y, which puts its top 72
        // pt below the page top. A 792 pt page with side 72 gives "72 648 72 72 re f".
        content << "0 0 0 rg 72 " << (height - 72.0 - side) << ' ' << side << ' ' << side << " re f\n";
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                            QPDFObjectHandle::newReal(0.0, 2), QPDFObjectHandle::newReal(0.0, 2),
                            QPDFObjectHandle::newReal(width, 2), QPDFObjectHandle::newReal(height, 2)}));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.str()));
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

QByteArray makeSizedDocument(const QList<QSizeF>& pageSizes) {
    QList<PageRecipe> pages;
    // One recipe per size, in order, so page n of the result has the nth size.
    for (const QSizeF& size : pageSizes)
        pages.append(PageRecipe::sized(size.width(), size.height()));
    return makePdf(pages);
}

} // namespace PdfFixture
