#include "hostile_pdf.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "test_environment.h"

#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <vector>

namespace {

enum class Damage {
    None,
    RootCountTooHigh,     // the root declares more pages than its kids hold
    InnerNodeUntyped,     // an inner node without /Type /Pages
    InnerCountTooLow,     // an inner node declares fewer pages than it holds (the root agrees with it)
    PageUnderWrongParent, // a page whose /Parent is not the node that lists it
    EmptyNodes,           // not damage: nodes without pages among the kids
};

// Page i is 300 + i points wide, so that its size tells which page it is.
QPDFObjectHandle buildNode(QPDF& pdf, int first, int count, int fanout, QPDFObjectHandle parent,
                           std::vector<QPDFObjectHandle>& inner) {
    QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    node.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    if (!parent.isNull())
        node.replaceKey("/Parent", parent);
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    if (count <= fanout) {
        for (int i = first; i < first + count; ++i) {
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                             QPDFObjectHandle::Rectangle(0, 0, 300 + i, 400)));
            page.replaceKey("/Parent", node);
            kids.appendItem(pdf.makeIndirectObject(page));
        }
    } else {
        const int share = (count + fanout - 1) / fanout;
        for (int start = first; start < first + count; start += share) {
            QPDFObjectHandle kid =
                buildNode(pdf, start, std::min(share, first + count - start), fanout, node, inner);
            inner.push_back(kid);
            kids.appendItem(kid);
        }
    }
    node.replaceKey("/Kids", kids);
    return node;
}

QByteArray makeTree(int pages, int fanout, Damage damage) {
    QPDF pdf;
    pdf.emptyPDF();
    std::vector<QPDFObjectHandle> inner;
    QPDFObjectHandle root = buildNode(pdf, 0, pages, fanout, QPDFObjectHandle::newNull(), inner);
    pdf.getRoot().replaceKey("/Pages", root);
    switch (damage) {
    case Damage::None:
        break;
    case Damage::RootCountTooHigh:
        root.replaceKey("/Count", QPDFObjectHandle::newInteger(pages + 5));
        break;
    case Damage::InnerNodeUntyped:
        inner.front().removeKey("/Type");
        break;
    case Damage::InnerCountTooLow: {
        QPDFObjectHandle node = inner.back();
        const long long held = node.getKey("/Count").getIntValue();
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(held - 1));
        // Every node above agrees with the wrong count.
        for (QPDFObjectHandle up = node.getKey("/Parent"); up.isDictionary(); up = up.getKey("/Parent"))
            up.replaceKey("/Count", QPDFObjectHandle::newInteger(up.getKey("/Count").getIntValue() - 1));
        break;
    }
    case Damage::EmptyNodes:
        for (QPDFObjectHandle node : {root, inner.back()}) {
            for (int at : {0, 2}) {
                QPDFObjectHandle empty = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
                empty.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
                empty.replaceKey("/Count", QPDFObjectHandle::newInteger(0));
                empty.replaceKey("/Kids", QPDFObjectHandle::newArray());
                empty.replaceKey("/Parent", node);
                node.getKey("/Kids").insertItem(at, empty);
            }
        }
        break;
    case Damage::PageUnderWrongParent:
        inner.back().getKey("/Kids").getArrayItem(0).replaceKey("/Parent", root);
        break;
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestPdfPageTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Pages are found through the tree's counts; on a damaged tree the answers
    // are those of QPDF's repaired page list.
    void findsEveryPageAsQpdfListsThem_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("fanout");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("count"); // what the engine reports
        QTest::newRow("flat") << 7 << 10 << Damage::None << 7;
        QTest::newRow("three levels") << 40 << 3 << Damage::None << 40;
        QTest::newRow("uneven levels") << 23 << 4 << Damage::None << 23;
        QTest::newRow("root count too high") << 23 << 4 << Damage::RootCountTooHigh << 23;
        QTest::newRow("inner node without type") << 23 << 4 << Damage::InnerNodeUntyped << 23;
        // Counts that add up from the root are believed, as viewers do.
        QTest::newRow("inner count too low") << 23 << 4 << Damage::InnerCountTooLow << 22;
        QTest::newRow("page under a wrong parent") << 23 << 4 << Damage::PageUnderWrongParent << 23;
        QTest::newRow("nodes without pages") << 23 << 4 << Damage::EmptyNodes << 23;
    }
    void findsEveryPageAsQpdfListsThem() {
        QFETCH(int, pages);
        QFETCH(int, fanout);
        QFETCH(Damage, damage);
        QFETCH(int, count);
        const QByteArray bytes = makeTree(pages, fanout, damage);

        QPDF reference;
        reference.setSuppressWarnings(true);
        reference.processMemoryFile("reference", bytes.constData(), static_cast<size_t>(bytes.size()));
        const std::vector<QPDFPageObjectHelper> listed = QPDFPageDocumentHelper(reference).getAllPages();
        QCOMPARE(static_cast<int>(listed.size()), pages);

        OpenedPdf pdf = OpenedPdf::fromBytes(bytes, QStringLiteral("tree.pdf"));
        QCOMPARE(pdf.pageCount(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(PdfEngine::pageSize(pdf, i).width, 300.0 + i);
            const QPDFObjGen og = listed[static_cast<size_t>(i)].getObjectHandle().getObjGen();
            QCOMPARE(pdf.pageIndexOf(pdf.qpdf().getObjectByObjGen(og)), i);
        }
        QVERIFY_THROWS_EXCEPTION(PdfError, pdf.page(count));
    }

    // Nodes listed by two parents: a few objects declare 2^levels pages with
    // counts that add up. The tree is not believed, and QPDF's list refuses
    // the shared nodes, so the count fails at once instead of a billion pages.
    void sharedNodesAreRefused_data() {
        QTest::addColumn<int>("levels");
        QTest::newRow("2^30 pages in 91 objects") << 30;
        QTest::newRow("2^12 pages") << 12;
        // Fewer pages than objects: the count is plausible, the parents are not.
        QTest::newRow("8 pages") << 3;
    }
    void sharedNodesAreRefused() {
        QFETCH(int, levels);
        OpenedPdf pdf =
            OpenedPdf::fromBytes(HostilePdf::sharedKidsTree(levels), QStringLiteral("shared.pdf"));
        try {
            const int count = pdf.pageCount();
            // Only a tree whose count is within the objects may be read so far,
            // and its pages past the first shared node still fail.
            QVERIFY2(count <= 8, qPrintable(QString::number(count)));
            pdf.page(count - 1);
            QFAIL("every page of a shared tree was found");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("pages cannot be read")), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfPageTree)
#include "tst_pdf_page_tree.moc"
