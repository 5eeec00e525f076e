/*
 * Writes multi-page PDFs in memory; every page references the same indirect Helvetica font and
 * shows its lines in a single text object. makeNumberedPdf builds the lines for each page and
 * hands them to makePdf with the default Letter size.
 */
#include "text_pdf_fixture.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace TextPdfFixture {
namespace {

// Backslash-escapes parentheses and backslashes so the literal string stays balanced; "a(b)"
// becomes "(a\(b\))". Each UTF-16 unit outside 0x20 to 0x7E becomes one '?', so a surrogate pair
// gives two.
std::string pdfString(const QString& text) {
    std::string out = "(";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const char ch = (u >= 0x20 && u < 0x7F) ? static_cast<char>(u) : '?';
        if (ch == '(' || ch == ')' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + ")";
}

} // namespace

QByteArray makePdf(const QList<QStringList>& pageLines, QSizeF pageSize) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (const QStringList& lines : pageLines) {
        // The first baseline sits 72 points from the left and 96 below the top (696 on a 792-point
        // page); each T* steps 28 points down. The height is truncated to whole points.
        std::string content =
            "BT /F1 24 Tf 28 TL 72 " + std::to_string(static_cast<int>(pageSize.height()) - 96) + " Td\n";
        for (const QString& line : lines)
            content += pdfString(line) + " Tj T*\n";
        content += "ET\n";
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(pageSize.width()) +
                                    " " + std::to_string(pageSize.height()) + "] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// wordPages numbers are 1-based; any outside 1 to pageCount is ignored, a page listed twice still
// gets one sentence, and an empty word leaves a double space in it.
QByteArray makeNumberedPdf(int pageCount, const QString& word, const QList<int>& wordPages) {
    QList<QStringList> pages;
    for (int page = 1; page <= pageCount; ++page) {
        QStringList lines{QStringLiteral("Page %1").arg(page)};
        if (wordPages.contains(page))
            lines << QStringLiteral("Here is the %1 you look for.").arg(word);
        pages.append(lines);
    }
    return makePdf(pages);
}

} // namespace TextPdfFixture
