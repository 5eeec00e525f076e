/*
 * Writes each LMarkPage as a qpdf page whose content fills two black rectangles, the bar and the
 * leg. Both are given in displayed coordinates and mapped by rectangle into the page's own user
 * space. The media box, /Rotate and /UserUnit are chosen so that the displayed page has the
 * requested size in points.
 */
#include "l_mark_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>
#include <stdexcept>

namespace PdfFixture {
namespace {

constexpr double pointsPerMm = 72.0 / 25.4;

// A filled rectangle given on the displayed page (y down), written in the
// page's own coordinates. /Rotate 90 shows the page turned clockwise: its
// left edge becomes the displayed top, so displayed (x, y) is (y, x) unrotated.
void rectangle(std::ostringstream& out, const LMarkPage& page, double x, double y, double w, double h) {
    // Dividing by userUnit turns points into user-space units, so a userUnit of 2 writes a 72 pt
    // length as 36.
    const double u = page.userUnit;
    // With no rotation the displayed y, which grows downwards, is flipped, so the rectangle's
    // bottom edge lies at height - y - h.
    if (page.rotate == 0)
        out << x / u << ' ' << (page.height - y - h) / u << ' ' << w / u << ' ' << h / u << " re f\n";
    else if (page.rotate == 90)
        out << y / u << ' ' << x / u << ' ' << h / u << ' ' << w / u << " re f\n";
    else
        throw std::invalid_argument("only /Rotate 0 and 90");
}

} // namespace

QByteArray makeLMarkDocument(const QList<LMarkPage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    for (const LMarkPage& page : pages) {
        std::ostringstream content;
        // The classic locale keeps a '.' decimal point whatever the global locale is.
        content.imbue(std::locale::classic());
        content << "0 0 0 rg\n";
        const double bar = lMarkBarMm * pointsPerMm, leg = lMarkLegMm * pointsPerMm,
                     thick = lMarkThicknessMm * pointsPerMm;
        rectangle(content, page, page.left, page.top, bar, thick);
        rectangle(content, page, page.left, page.top, thick, leg);
        const bool turned = page.rotate == 90;
        // A turned page's media box is the displayed height wide and the displayed width tall,
        // because /Rotate 90 swaps them back on display.
        const double mediaWidth = (turned ? page.height : page.width) / page.userUnit;
        const double mediaHeight = (turned ? page.width : page.height) / page.userUnit;
        QPDFObjectHandle object = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
        object.replaceKey(
            "/MediaBox",
            QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                QPDFObjectHandle::newReal(0.0, 2), QPDFObjectHandle::newReal(0.0, 2),
                QPDFObjectHandle::newReal(mediaWidth, 2), QPDFObjectHandle::newReal(mediaHeight, 2)}));
        if (turned)
            object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        // /UserUnit is written only when it differs from 1.
        if (page.userUnit != 1)
            object.replaceKey("/UserUnit", QPDFObjectHandle::newReal(page.userUnit, 4));
        object.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.str()));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(object)), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The ID is derived from the content, so repeated builds give identical bytes.
    writer.setDeterministicID(true);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace PdfFixture
