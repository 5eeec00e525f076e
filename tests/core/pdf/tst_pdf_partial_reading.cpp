// The engine reads what a page needs, not the whole file: a page is found
// through the page tree without reading the kids after it, and nothing the
// pages do not refer to is read. Reading an object is seen through a damaged
// copy of it: QPDF warns (and repairs) when it reads one.
#include "pdf/opened_pdf.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "pdf/selected_pages.h"
#include "pdf_fixture.h"
#include "test_environment.h"

#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int pageCount = 12;

enum class Damaged {
    Nothing,
    UnusedObject, // an object that only the catalog refers to, under a key no page needs
    LastKid,      // the root's last kid, a page
};

QByteArray written(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// The object `which` picks from a document, found again in its written bytes.
template <typename Pick> QPDFObjGen writtenObject(const QByteArray& bytes, Pick which) {
    QPDF pdf;
    pdf.processMemoryFile("written", bytes.constData(), static_cast<size_t>(bytes.size()));
    return which(pdf).getObjGen();
}

// A flat page tree of pageCount pages, page i being 300 + i points wide, with
// one object made unreadable: its "N G obj" no longer says obj.
QByteArray makeDocument(Damaged damaged) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (int i = 0; i < pageCount; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, 300 + i, 400)));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", pdf.newStream("0 0 0 rg 10 10 50 50 re f\n"));
        page.replaceKey("/Parent", root);
        kids.appendItem(pdf.makeIndirectObject(page));
    }
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(pageCount));
    QPDFObjectHandle unused = QPDFObjectHandle::newDictionary();
    unused.replaceKey("/Note", QPDFObjectHandle::newString("read by no page"));
    pdf.getRoot().replaceKey("/PieceInfo", pdf.makeIndirectObject(unused));

    QByteArray bytes = written(pdf);
    if (damaged == Damaged::Nothing)
        return bytes;
    const QPDFObjGen target = writtenObject(bytes, [damaged](QPDF& read) {
        return damaged == Damaged::UnusedObject
                   ? read.getRoot().getKey("/PieceInfo")
                   : read.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(pageCount - 1);
    });
    const QByteArray header =
        QByteArray::number(target.getObj()) + ' ' + QByteArray::number(target.getGen()) + " obj";
    const qsizetype at = bytes.indexOf('\n' + header);
    Q_ASSERT(at >= 0);
    bytes[at + header.size()] = 'x'; // "obj" becomes "obx"
    return bytes;
}

// The page's identity: its width.
double widthOf(OpenedPdf& pdf, int index) {
    return PdfEngine::pageSize(pdf, index).width;
}

// How a document for reading from a file is laid out or damaged.
enum class Layout {
    Table,           // a cross-reference table
    ObjectStreams,   // objects in object streams, a cross-reference stream
    CarriageReturns, // every line ended by CR alone (which QPDF warns of after "stream")
    LineBreakRuns,   // a run of line breaks longer than a read block, every offset off
    BrokenStartxref, // startxref points nowhere: QPDF rebuilds the table by scanning
    CutShort,        // the file ends at 60 %
};

// About 600 KB of uncompressed pages, so that objects, lines and streams lie
// across the blocks the file is read in.
QByteArray makeLongDocument(Layout layout) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (int i = 0; i < pageCount; ++i) {
        std::string content;
        for (int k = 0; k < 2500; ++k)
            content += std::to_string((k * 37 + i) % 600) + " " + std::to_string((k * 53) % 780) + " m " +
                       std::to_string((k * 11) % 600) + " " + std::to_string((k * 29 + i) % 780) + " l S\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, 300 + i, 400)));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", pdf.newStream(content));
        page.replaceKey("/Parent", root);
        kids.appendItem(pdf.makeIndirectObject(page));
    }
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(pageCount));

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.setCompressStreams(false);
    if (layout == Layout::ObjectStreams)
        writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()),
                     static_cast<qsizetype>(buffer->getSize()));
    switch (layout) {
    case Layout::Table:
    case Layout::ObjectStreams:
        break;
    case Layout::CarriageReturns:
        bytes.replace('\n', '\r');
        break;
    case Layout::LineBreakRuns:
        bytes.insert(bytes.indexOf('\n') + 1, QByteArray(20000, '\n'));
        break;
    case Layout::BrokenStartxref: {
        const qsizetype at = bytes.lastIndexOf("startxref");
        bytes = bytes.left(at) + "startxref\n0\n%%EOF\n";
        break;
    }
    case Layout::CutShort:
        bytes.truncate(bytes.size() * 6 / 10);
        break;
    }
    return bytes;
}

// What a reader makes of a document: its failure, or its page count, QPDF's
// warnings and the selected-pages document of its first pages.
struct Reading {
    QString failure;
    int pages = 0;
    size_t warnings = 0;
    QByteArray selected;
};

Reading readAll(OpenedPdf pdf) {
    Reading reading;
    reading.pages = pdf.pageCount();
    reading.selected = PdfEngine::buildSelectedPagesPdf(pdf, 1, std::min(reading.pages, 10));
    reading.warnings = pdf.qpdf().numWarnings();
    return reading;
}

template <typename Open> Reading readWith(Open open) {
    TestSupport::DiagnosticCapture console;
    try {
        return readAll(open());
    } catch (const PdfError& e) {
        Reading failed;
        failed.failure = e.message();
        return failed;
    }
}

} // namespace

Q_DECLARE_METATYPE(Damaged)
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(PdfFixture::TreeDamage)

class TestPdfPartialReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // The damage is seen as soon as the damaged object is read: the checks
    // below would see a reading they should not do.
    void theDamageShowsWhenTheObjectIsRead_data() {
        QTest::addColumn<Damaged>("damaged");
        QTest::newRow("unused object") << Damaged::UnusedObject;
        QTest::newRow("last kid") << Damaged::LastKid;
    }
    void theDamageShowsWhenTheObjectIsRead() {
        QFETCH(Damaged, damaged);
        OpenedPdf pdf = OpenedPdf::fromBytes(makeDocument(damaged), QStringLiteral("damaged.pdf"));
        QCOMPARE(pdf.qpdf().numWarnings(), size_t(0));
        QPDFObjectHandle object =
            damaged == Damaged::UnusedObject
                ? pdf.qpdf().getRoot().getKey("/PieceInfo")
                : pdf.qpdf().getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(pageCount - 1);
        bool failed = false;
        try {
            object.isDictionary(); // reads it
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed || pdf.qpdf().numWarnings() > 0);
    }

    // Counting the pages and finding any of them reads the page tree only.
    void pagesAreFoundWithoutReadingWhatTheyDoNotReferTo() {
        OpenedPdf pdf =
            OpenedPdf::fromBytes(makeDocument(Damaged::UnusedObject), QStringLiteral("unused.pdf"));
        QCOMPARE(pdf.pageCount(), pageCount);
        for (int i = pageCount - 1; i >= 0; --i)
            QCOMPARE(widthOf(pdf, i), 300.0 + i);
        QVERIFY(!pdf.hasPage(pageCount));
        QCOMPARE(pdf.qpdf().numWarnings(), size_t(0));
    }

    // A page is found by reading the kids up to its own; the count reads them all.
    void aPageIsFoundWithoutReadingTheKidsAfterIt() {
        OpenedPdf pdf = OpenedPdf::fromBytes(makeDocument(Damaged::LastKid), QStringLiteral("last.pdf"));
        QVERIFY(pdf.hasPage(pageCount - 2));
        for (int i = 0; i < pageCount - 1; ++i)
            QCOMPARE(widthOf(pdf, i), 300.0 + i);
        QCOMPARE(pdf.qpdf().numWarnings(), size_t(0));
        // Pages 3 to 5 of the selected-pages document read no further either.
        TestSupport::DiagnosticCapture console;
        QVERIFY(!PdfEngine::buildSelectedPagesPdf(pdf, 3, 5).isEmpty());
        QCOMPARE(pdf.qpdf().numWarnings(), size_t(0));
        // The count reads the last kid too, and is then that of QPDF's repaired list.
        const QByteArray bytes = makeDocument(Damaged::LastKid);
        QPDF reference;
        reference.setSuppressWarnings(true);
        reference.processMemoryFile("reference", bytes.constData(), static_cast<size_t>(bytes.size()));
        const int repaired = static_cast<int>(QPDFPageDocumentHelper(reference).getAllPages().size());
        QCOMPARE(pdf.pageCount(), repaired);
        QVERIFY(pdf.qpdf().numWarnings() > 0);
    }

    // On damaged trees, pages looked for before the count is known are those of
    // QPDF's repaired list, and the page after its last is none; where QPDF
    // lists none, those readers show.
    void pagesBeforeTheCountAreThoseOfTheRepairedList_data() {
        QTest::addColumn<PdfFixture::TreeDamage>("damage");
        QTest::newRow("missing kid") << PdfFixture::TreeDamage::MissingKid;
        QTest::newRow("repeated kid") << PdfFixture::TreeDamage::RepeatedKid;
        QTest::newRow("cyclic kid") << PdfFixture::TreeDamage::CyclicKid;
    }
    void pagesBeforeTheCountAreThoseOfTheRepairedList() {
        QFETCH(PdfFixture::TreeDamage, damage);
        const QByteArray bytes = PdfFixture::makeDamagedPageTree(damage);
        QPDF reference;
        reference.setSuppressWarnings(true);
        reference.processMemoryFile("reference", bytes.constData(), static_cast<size_t>(bytes.size()));
        std::vector<QPDFObjGen> listed;
        try {
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(reference).getAllPages())
                listed.push_back(page.getObjectHandle().getObjGen());
        } catch (const std::exception&) {
            // QPDF refuses the loop outright. Readers show the root's kids in
            // order; the page of the node that lists the root again is its first
            // kid, and the loop after it is never reached.
            QCOMPARE(damage, PdfFixture::TreeDamage::CyclicKid);
            for (QPDFObjectHandle kid : reference.getRoot().getKey("/Pages").getKey("/Kids").aitems())
                listed.push_back(
                    (kid.hasKey("/Kids") ? kid.getKey("/Kids").getArrayItem(0) : kid).getObjGen());
        }

        OpenedPdf pdf = OpenedPdf::fromBytes(bytes, QStringLiteral("damaged.pdf"));
        for (size_t i = 0; i < listed.size(); ++i) {
            const int index = static_cast<int>(i);
            QVERIFY2(pdf.hasPage(index), qPrintable(QString::number(index)));
            QCOMPARE(pdf.page(index).getObjectHandle().getObjGen(), listed[i]);
        }
        QVERIFY(!pdf.hasPage(static_cast<int>(listed.size())));
        QVERIFY_THROWS_EXCEPTION(PdfError, pdf.page(static_cast<int>(listed.size())));
        QCOMPARE(pdf.pageCount(), static_cast<int>(listed.size()));
    }

    // A file is read as its bytes are in memory (where QPDF reads them
    // itself): the same pages, the same repairs and the same output, whatever
    // lies across the blocks the file is read in.
    void aFileReadsAsItsBytesInMemory_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("cross-reference table") << Layout::Table << false;
        QTest::newRow("object streams") << Layout::ObjectStreams << false;
        QTest::newRow("carriage returns") << Layout::CarriageReturns << true; // CR alone after "stream"
        QTest::newRow("line-break runs") << Layout::LineBreakRuns << true;
        QTest::newRow("broken startxref") << Layout::BrokenStartxref << true;
        QTest::newRow("cut short") << Layout::CutShort << true;
    }
    void aFileReadsAsItsBytesInMemory() {
        QFETCH(Layout, layout);
        QFETCH(bool, repaired);
        const QByteArray bytes = makeLongDocument(layout);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        QVERIFY(PdfFixture::writeFile(path, bytes));

        const Reading fromFile = readWith([&] { return OpenedPdf::readFile(path); });
        const Reading inMemory =
            readWith([&] { return OpenedPdf::fromBytes(bytes, QStringLiteral("long.pdf")); });
        QCOMPARE(fromFile.failure, inMemory.failure);
        QCOMPARE(fromFile.pages, inMemory.pages);
        QCOMPARE(fromFile.warnings, inMemory.warnings);
        QVERIFY(fromFile.selected == inMemory.selected);
        // The fixture is what it says: whole documents read without warnings, the others with
        // (or not at all).
        QVERIFY2(repaired ? inMemory.warnings > 0 || !inMemory.failure.isEmpty() : inMemory.warnings == 0,
                 qPrintable(inMemory.failure));
        if (!repaired)
            QCOMPARE(inMemory.pages, pageCount);
        if (inMemory.failure.isEmpty())
            QVERIFY(!inMemory.selected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPdfPartialReading)
#include "tst_pdf_partial_reading.moc"
