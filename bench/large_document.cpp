/*
 * Writes a many-page PDF with QPDF, in which every page pairs an uncompressed random RGB image
 * with blue vector lines. Page objects are built as dictionaries, made indirect and appended in
 * order. Stream compression is off, so the file stays about as large as its raw image bytes.
 */
#include "large_document.h"

#include <QRandomGenerator>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace LargeDocument {

void write(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    // The fixed seed makes the noise the same on every run.
    QRandomGenerator random(1000);
    for (int i = 0; i < pageCount; ++i) {
        std::string noise(imageBytesPerPage, '\0');
        // 108,544 bytes fill as 27,136 random 32-bit words.
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QPDFObjectHandle image = pdf.newStream(noise);
        QPDFObjectHandle imageDict = image.getDict();
        imageDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        imageDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        // With integer division, 108,544 / 3 / 212 gives 170 pixels across, by 212 rows.
        imageDict.replaceKey("/Width", QPDFObjectHandle::newInteger(imageBytesPerPage / 3 / 212));
        imageDict.replaceKey("/Height", QPDFObjectHandle::newInteger(212));
        imageDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        imageDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        // Draws the image 540 by 360 at (36, 396) and sets the stroke colour to blue.
        std::string content = "q 540 0 0 360 36 396 cm /Im0 Do Q\n0 0 1 RG\n";
        // Line k runs from (36 + 10k, 36) to (576 − 10k, 380), so the fifty lines cross.
        for (int line = 0; line < 50; ++line)
            content +=
                std::to_string(36 + line * 10) + " 36 m " + std::to_string(576 - line * 10) + " 380 l S\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 612, 792}));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(content));
        // addPage takes the indirect page and appends it after the others.
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, path.toLocal8Bit().constData());
    writer.setCompressStreams(false); // keep the noise as large as it is
    writer.write();
}

} // namespace LargeDocument
