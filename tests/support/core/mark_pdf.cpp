/*
 * Builds one-page PDFs in memory with QPDF, and measures where dark pixels land in a rendered
 * page. makeMarkPage turns a square given in top-down page coordinates into a PDF fill operator
 * and hands it to makeContentPage, which wraps any content stream in a single page with that media
 * box and serializes it. darkBounds then reads a Raster of such a page, from the render helpers,
 * and returns the box of dark pixels, so a test can compare the square's drawn size and place with
 * its size in points.
 */
#include "mark_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <sstream>

namespace PdfFixture {

QByteArray makeContentPage(double width, double height, const std::string& content) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
    // Each coordinate is written as a real with two decimal places, so a width of 595.276 is
    // stored as 595.28.
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newReal(0.0, 2), QPDFObjectHandle::newReal(0.0, 2),
                        QPDFObjectHandle::newReal(width, 2), QPDFObjectHandle::newReal(height, 2)}));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

QByteArray makeMarkPage(double width, double height, double left, double top, double side) {
    std::ostringstream content;
    // The classic locale keeps the decimal separator a '.', which PDF operators require whatever
    // the process locale is.
    content.imbue(std::locale::classic());
    // PDF user space has y growing upward, so the top offset is flipped: on a 792 pt page with top
    // 72 and side 72, the square's lower edge is 792 - 72 - 72 = 648 and it spans 648 to 720.
    content << "0 0 0 rg " << left << ' ' << (height - top - side) << ' ' << side << ' ' << side << " re f\n";
    return makeContentPage(width, height, content.str());
}

QRect darkBounds(const Raster& image) {
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uchar* p = image.at(x, y);
            // A pixel counts as dark when the sum of its three channels is below 384, that is,
            // when their mean is under 128.
            if (p[0] + p[1] + p[2] < 3 * 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // right is still -1 only when no pixel passed the test, since every dark pixel sets it to a
    // column of 0 or more.
    if (right < 0)
        return {};
    // The two-point QRect constructor is inclusive, so a mark covering columns 10 to 81 yields a
    // width of 72.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace PdfFixture
