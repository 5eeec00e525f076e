/*
 * Builds small PDFs in memory with qpdf for testing how a reader copes with them: a Flate stream
 * that inflates far beyond its stored size, a page of a chosen size, a page tree whose nodes share
 * their kids, and one page listed many times. Each builder starts from an empty document and adds
 * its content through addPage. Some builders then reshape the page tree. Every builder serialises
 * through written, which keeps streams exactly as stored and gives the same bytes for the same
 * input.
 */
#include "hostile_pdf.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <string>
#include <vector>

namespace HostilePdf {
namespace {

QByteArray written(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Streams as stored: the bomb must stay compressed.
    writer.setDecodeLevel(qpdf_dl_none);
    // Streams that were stored uncompressed stay uncompressed, and with decode level none the
    // Flate data of the bomb passes through untouched.
    writer.setCompressStreams(false);
    // The ID is derived from the content, so repeated builds give identical bytes.
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// Appends the page at the end of the tree with empty resources and returns the dictionary built
// here. Callers that must edit the page as stored in the tree fetch it from /Kids instead, as
// sharedKidsTree and repeatedPage do.
QPDFObjectHandle addPage(QPDF& pdf, double width, double height, QPDFObjectHandle contents) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    return page;
}

} // namespace

// Repeats the 13-byte line until the chunk reaches at least 1 MiB, which takes 80660 copies or
// 1048580 bytes. The chunk is then deflated until decodedBytes have gone in, and the last write is
// cut short. For 3000000 the writes are 1048580, 1048580 and 902840, so the decoded stream can end
// mid-line. Zero or a negative count writes nothing.
QByteArray compressionBomb(long long decodedBytes) {
    Pl_Buffer compressed("bomb");
    Pl_Flate deflate("bomb deflate", &compressed, Pl_Flate::a_deflate);
    std::string chunk;
    while (chunk.size() < 1 << 20)
        chunk += "0 0 1 1 re f\n";
    for (long long left = decodedBytes; left > 0;) {
        const size_t now =
            static_cast<size_t>(std::min<long long>(left, static_cast<long long>(chunk.size())));
        deflate.write(reinterpret_cast<const unsigned char*>(chunk.data()), now);
        left -= static_cast<long long>(now);
    }
    deflate.finish();
    auto buffer = compressed.getBufferSharedPointer();
    const std::string data(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle contents = pdf.newStream();
    // The bytes are already compressed, so naming /FlateDecode as their filter stores them as
    // given rather than encoding them again.
    contents.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    addPage(pdf, 612, 792, contents);
    return written(pdf);
}

QByteArray pageOfSide(double side) {
    QPDF pdf;
    pdf.emptyPDF();
    // The bottom edge is side - 72 in PDF's upward y, written with no decimals, so the square
    // touches the top edge. For side 612 the content is "0 540 72 72 re f".
    const std::string top = QPDFObjectHandle::newReal(side - 72, 0).unparse();
    addPage(pdf, side, side, pdf.newStream("0 " + top + " 72 72 re f\n"));
    return written(pdf);
}

// Each level adds one node and two /Pages kids that both list the previous level's top object, so
// each level adds three objects while /Count doubles. For levels 2 the page sits under kids of
// /Count 1 below a node of /Count 2, which sits under kids of /Count 2 below a root of /Count 4.
QByteArray sharedKidsTree(int levels) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle below = addPage(pdf, 612, 792, pdf.newStream("0 0 72 72 re f\n"));
    // This is the page as stored in the tree, so the /Parent set below lands on that object.
    below = pdf.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
    // The number of pages under `below`, which is also each new kid's /Count.
    long long count = 1;
    for (int level = 0; level < levels; ++level) {
        QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (int twin = 0; twin < 2; ++twin) {
            QPDFObjectHandle kid = QPDFObjectHandle::newDictionary();
            kid.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
            kid.replaceKey("/Kids", QPDFObjectHandle::newArray({below}));
            kid.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
            kid.replaceKey("/Parent", node);
            kid = pdf.makeIndirectObject(kid);
            // Only the first twin is recorded as the shared object's parent. The second twin lists
            // the object without a matching /Parent.
            if (twin == 0)
                below.replaceKey("/Parent", kid);
            kids.appendItem(kid);
        }
        count *= 2;
        node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        node.replaceKey("/Kids", kids);
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        below = node;
    }
    // The outermost node becomes the catalogue's /Pages in place of the tree that addPage built.
    pdf.getRoot().replaceKey("/Pages", below);
    return written(pdf);
}

QByteArray repeatedPage(int times) {
    QPDF pdf;
    pdf.emptyPDF();
    addPage(pdf, 612, 792, pdf.newStream("0 0 72 72 re f\n"));
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle page = root.getKey("/Kids").getArrayItem(0);
    // Every entry of /Kids references the same page object, whose /Parent still names this root.
    root.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(times, page)));
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(times));
    return written(pdf);
}

} // namespace HostilePdf
