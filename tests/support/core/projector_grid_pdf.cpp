#include "projector_grid_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>

namespace ProjectorGridPdf {

QByteArray make() {
    QPDF pdf;
    pdf.emptyPDF();
    const double side = pageSide * 72;
    std::ostringstream content;
    content.imbue(std::locale::classic());
    content << std::fixed;
    content.precision(3);
    content << "0 0 0 rg\n";
    // Page inches (y down) to PDF points (y up).
    auto box = [&](double left, double top, double width, double height) {
        content << left * 72 << ' ' << side - (top + height) * 72 << ' ' << width * 72 << ' ' << height * 72
                << " re f\n";
    };
    for (int i = 1; i <= gridSide + 1; ++i) {
        box(i - lineWidth / 2, 1 - lineWidth / 2, lineWidth, gridSide + lineWidth);
        box(1 - lineWidth / 2, i - lineWidth / 2, gridSide + lineWidth, lineWidth);
    }
    for (const QRectF& marker : {largeMarker, smallMarker})
        box(marker.x(), marker.y(), marker.width(), marker.height());
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        QPDFObjectHandle::newReal(side, 2), QPDFObjectHandle::newReal(side, 2)}));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.str()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace ProjectorGridPdf
