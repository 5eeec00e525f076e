// Where a page paints: what lets printing on several sheets leave blank sheets out.
#include "hostile_pdf.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_geometry.h"
#include "pdf/painted_extent.h"
#include "test_environment.h"

#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// A 612 x 792 pt page with that content; /X0 is a form drawing a 10 pt square at
// its origin, moved by its /Matrix to (200, 200).
QByteArray pageWith(const std::string& content, int rotate) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle form = pdf.newStream("0 0 10 10 re f");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 10 10]"));
    form.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse("[1 0 0 1 200 200]"));
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica >> >> >> >>");
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    page.getKey("/Resources").getKey("/XObject").replaceKey("/X0", form);
    if (rotate)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// Forms /F0 (a 1 pt square) to /F`depth`, each drawing the one below `calls` times.
QByteArray nestedForms(int depth, int calls) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle below;
    for (int level = 0; level <= depth; ++level) {
        std::string content;
        if (level == 0)
            content = "0 0 1 1 re f";
        else
            for (int i = 0; i < calls; ++i)
                content += "/F Do\n";
        QPDFObjectHandle form = pdf.newStream(content);
        QPDFObjectHandle dict = form.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        if (level > 0) {
            QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
            resources.getKey("/XObject").replaceKey("/F", below);
            dict.replaceKey("/Resources", resources);
        }
        below = form;
    }
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources "
                                                    "<< /XObject << >> >> >>");
    page.getKey("/Resources").getKey("/XObject").replaceKey("/F", below);
    page.replaceKey("/Contents", pdf.newStream("/F Do"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

PaintedExtent extentOf(const QByteArray& bytes) {
    OpenedPdf pdf = OpenedPdf::fromBytes(bytes, QStringLiteral("extent"));
    QPDFPageObjectHelper page = pdf.page(0);
    return PaintedExtent::of(page, PageGeometry::of(page));
}

} // namespace

class TestPaintedExtent : public QObject {
    Q_OBJECT

private slots:
    // Regions in readers' coordinates of the page as displayed (y down from the top).
    void paintsWithin_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QRectF>("painted");
        QTest::addColumn<QRectF>("blank");
        QTest::newRow("filled rectangle") << QByteArray("0 0 1 rg 100 600 50 50 re f") << 0
                                          << QRectF(120, 160, 5, 5) << QRectF(300, 300, 10, 10);
        QTest::newRow("scaled and moved")
            << QByteArray("q 2 0 0 2 10 10 cm 0 0 10 10 re f Q 400 400 1 1 re f") << 0
            << QRectF(25, 765, 2, 2) << QRectF(50, 700, 10, 10);
        QTest::newRow("stroke keeps half its width") << QByteArray("20 w 100 100 m 300 100 l S") << 0
                                                     << QRectF(200, 683, 2, 2) << QRectF(200, 670, 2, 2);
        QTest::newRow("text") << QByteArray("BT /F1 12 Tf 100 700 Td (Hello) Tj ET") << 0
                              << QRectF(110, 85, 5, 5) << QRectF(300, 85, 5, 5);
        QTest::newRow("form through its matrix")
            << QByteArray("/X0 Do") << 0 << QRectF(203, 584, 2, 2) << QRectF(100, 100, 50, 50);
        QTest::newRow("clip only paints nothing") << QByteArray("100 600 50 50 re W n 0 0 612 792 re W n")
                                                  << 0 << QRectF() << QRectF(120, 160, 5, 5);
        QTest::newRow("shading counts as everything")
            << QByteArray("/Sh0 sh") << 0 << QRectF(500, 700, 1, 1) << QRectF();
        // Turned a quarter: the page's bottom-left corner shows at the top-left.
        QTest::newRow("rotated page")
            << QByteArray("0 0 10 10 re f") << 90 << QRectF(2, 2, 3, 3) << QRectF(2, 600, 3, 3);
    }
    void paintsWithin() {
        QFETCH(QByteArray, content);
        QFETCH(int, rotate);
        QFETCH(QRectF, painted);
        QFETCH(QRectF, blank);
        OpenedPdf pdf =
            OpenedPdf::fromBytes(pageWith(content.toStdString(), rotate), QStringLiteral("extent"));
        QPDFPageObjectHelper page = pdf.page(0);
        const PaintedExtent extent = PaintedExtent::of(page, PageGeometry::of(page));
        if (!painted.isNull())
            QVERIFY(extent.paintsWithin(painted));
        if (!blank.isNull())
            QVERIFY(!extent.paintsWithin(blank));
    }

    // Content is measured as it is decoded: past the limit decoding stops and
    // the page counts as painted everywhere (no sheet is wrongly left out),
    // with a console line; below it the page is measured as usual. The bombs
    // paint 1 pt squares at the bottom-left corner only.
    void contentPastTheLimit_data() {
        QTest::addColumn<long long>("decodedBytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("1 MB") << (1LL << 20) << false;
        QTest::newRow("just past the limit") << PaintedExtent::maximumContentBytes + 1 << true;
        QTest::newRow("1 GiB") << (1LL << 30) << true;
    }
    void contentPastTheLimit() {
        QFETCH(long long, decodedBytes);
        QFETCH(bool, tooLarge);
        TestSupport::DiagnosticCapture console;
        const PaintedExtent extent = extentOf(HostilePdf::compressionBomb(decodedBytes));
        QCOMPARE(extent.tooLarge(), tooLarge);
        QVERIFY(extent.paintsWithin(QRectF(0, 788, 3, 3)));
        QCOMPARE(extent.paintsWithin(QRectF(300, 300, 10, 10)), tooLarge);
        QCOMPARE(console.contains(QStringLiteral("content is larger than 32 MB")), tooLarge);
    }

    // Forms that call forms: each call costs, so a few bytes that would draw
    // 1000^4 squares end as "too large", not in hours.
    void formsCalledOverAndOver() {
        const PaintedExtent extent = extentOf(nestedForms(4, 1000));
        QVERIFY(extent.tooLarge());
        QVERIFY(extent.paintsWithin(QRectF(300, 300, 10, 10)));
        // Few calls still measure.
        const PaintedExtent small = extentOf(nestedForms(2, 10));
        QVERIFY(!small.tooLarge());
        QVERIFY(small.paintsWithin(QRectF(0, 788, 3, 3)));
        QVERIFY(!small.paintsWithin(QRectF(300, 300, 10, 10)));
    }

    // Many strokes fold into the rectangle around them: the list stays short,
    // nothing painted is lost and what lies outside stays blank.
    void manyRectanglesFold() {
        std::string content;
        for (int i = 0; i < 20000; ++i)
            content += std::to_string(i % 200) + ' ' + std::to_string(500 + (i / 200) % 100) + " 1 1 re f\n";
        const PaintedExtent extent = extentOf(pageWith(content, 0));
        QVERIFY(!extent.tooLarge());
        QVERIFY2(extent.rectangles().size() <= 4096, qPrintable(QString::number(extent.rectangles().size())));
        QVERIFY(extent.paintsWithin(QRectF(0, 193, 1, 1)));   // the last square drawn
        QVERIFY(extent.paintsWithin(QRectF(150, 250, 1, 1))); // one folded away
        QVERIFY(!extent.paintsWithin(QRectF(300, 400, 50, 50)));
    }
};

QTEST_GUILESS_MAIN(TestPaintedExtent)
#include "tst_painted_extent.moc"
