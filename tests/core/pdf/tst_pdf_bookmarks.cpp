/*
 * Checks that PdfEngine::readBookmarks turns a document's outline into a tree of titled nodes with
 * 1-based page numbers. The tests cover every destination kind the fixture can write, an outline
 * whose links loop, a document with no outline and a file that is not a PDF. flatten prints a tree
 * as indented lines, so a whole tree can be checked with one QCOMPARE. fourPages is the page list
 * every test builds its document from.
 */
#include "pdf/bookmark_parser.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "test_environment.h"

#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace PdfFixture;

namespace {

// One line per node, depth-first: indentation, title, page ("-" for none).
void flatten(const QList<BookmarkNodePtr>& nodes, int depth, QStringList& out) {
    // Each node prints its own line before its children, which come at depth + 1. A child
    // therefore follows its parent indented two more spaces, and at depth 2 the prefix is four
    // spaces, as in "    Deep -> 3".
    for (const BookmarkNodePtr& node : nodes) {
        // pageNumber is optional. No value prints "-", while a value of 0 prints "0", which is how
        // "Outside -> 0" differs from "Broken -> -".
        out << QString(depth * 2, QLatin1Char(' ')) + node->title() + QStringLiteral(" -> ") +
                   (node->pageNumber() ? QString::number(*node->pageNumber()) : QStringLiteral("-"));
        flatten(node->children(), depth + 1, out);
    }
}

// Four pages let outline entries point at page indices 0 to 3. The third page is landscape.
QList<PageRecipe> fourPages() {
    return {PageRecipe::sized(612, 792), PageRecipe::sized(612, 792), PageRecipe::sized(792, 612),
            PageRecipe::sized(612, 792)};
}

} // namespace

class TestPdfBookmarks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Recipe pages are 0-based and the expected lines are 1-based, so index 2 shows as "-> 3".
    void buildsTheKnownTree() {
        // Each Destination kind appears at least once. The two "Chapter 2" entries share a title
        // and a page so the test can check they stay separate nodes. The entry with an empty title
        // comes out as " -> 4".
        const QList<OutlineRecipe> outline{
            {QStringLiteral("Chapter 1"),
             Destination::Explicit,
             0,
             {{QStringLiteral("Section 1.1"), Destination::NamedInTree, 0, {}},
              {QStringLiteral("Section 1.2"),
               Destination::NamedInDests,
               1,
               {{QStringLiteral("Deep"), Destination::GoToAction, 2, {}}}}}},
            {QStringLiteral("Chapter 2"), Destination::NamedWrapped, 2, {}},
            {QStringLiteral("Chapter 2"), Destination::Explicit, 2, {}},
            {QStringLiteral("String key in Dests"), Destination::StringInDests, 3, {}},
            {QStringLiteral("Page index"), Destination::PageIndex, 3, {}},
            {QStringLiteral("Outside"), Destination::OutsideDocument, 0, {}},
            {QStringLiteral("Broken"), Destination::Broken, 0, {}},
            {QStringLiteral("Broken array"), Destination::BrokenArray, 0, {}},
            {QStringLiteral("Unknown name"), Destination::NamedMissing, 0, {}},
            {QStringLiteral("No destination"), Destination::None, 0, {}},
            {QStringLiteral("Überblick – ½"), Destination::Explicit, 1, {}},
            {QString(), Destination::Explicit, 3, {}},
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outline.pdf"));
        QVERIFY(writeFile(path, makePdf(fourPages(), outline)));

        // Captures console lines so the test can check exactly which entries get reported.
        TestSupport::DiagnosticCapture console;
        const QList<BookmarkNodePtr> tree = PdfEngine::readBookmarks(path);
        QStringList lines;
        flatten(tree, 0, lines);
        QCOMPARE(lines, (QStringList{
                            QStringLiteral("Chapter 1 -> 1"),
                            QStringLiteral("  Section 1.1 -> 1"),
                            QStringLiteral("  Section 1.2 -> 2"),
                            QStringLiteral("    Deep -> 3"),
                            QStringLiteral("Chapter 2 -> 3"),
                            QStringLiteral("Chapter 2 -> 3"),
                            QStringLiteral("String key in Dests -> 4"),
                            QStringLiteral("Page index -> 4"),
                            QStringLiteral("Outside -> 0"),
                            QStringLiteral("Broken -> -"),
                            QStringLiteral("Broken array -> -"),
                            QStringLiteral("Unknown name -> -"),
                            QStringLiteral("No destination -> -"),
                            QStringLiteral("Überblick – ½ -> 2"),
                            QStringLiteral(" -> 4"),
                        }));
        // Only the two broken destinations are reported. "Unknown name", "No destination" and
        // "Outside" also get no page of their own, yet they print nothing.
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("Destination or Named destination invalid for: Broken"),
                              QStringLiteral("Destination or Named destination invalid for: Broken array")}));
        // Equal title and page, still two nodes.
        QVERIFY(tree.at(1) != tree.at(2));
    }

    // The fixture cannot write cycles, so the test writes a plain outline and then rewires it with
    // qpdf. Each of A, B and C must still be read exactly once.
    void anOutlineThatLoopsIsReadOnce() {
        const QByteArray bytes =
            makePdf(fourPages(), {{QStringLiteral("A"),
                                   Destination::Explicit,
                                   0,
                                   {{QStringLiteral("B"), Destination::Explicit, 1, {}}}},
                                  {QStringLiteral("C"), Destination::Explicit, 2, {}}});
        // B's children and next sibling lead back to A; C's next sibling to itself.
        QPDF pdf;
        pdf.processMemoryFile("outline.pdf", bytes.constData(), static_cast<size_t>(bytes.size()));
        QPDFObjectHandle a = pdf.getRoot().getKey("/Outlines").getKey("/First");
        QPDFObjectHandle b = a.getKey("/First");
        QPDFObjectHandle c = a.getKey("/Next");
        // B's first child is now A, so A becomes its own descendant.
        b.replaceKey("/First", a);
        b.replaceKey("/Next", a);
        // C's /Next points back at C itself.
        c.replaceKey("/Next", c);
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loop.pdf"));
        QVERIFY(writeFile(path, QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                                           static_cast<qsizetype>(buffer->getSize()))));

        QStringList lines;
        flatten(PdfEngine::readBookmarks(path), 0, lines);
        // B stays A's only child, and C follows A at the top level; nothing is repeated.
        QCOMPARE(lines, (QStringList{QStringLiteral("A -> 1"), QStringLiteral("  B -> 2"),
                                     QStringLiteral("C -> 3")}));
    }

    void aDocumentWithoutOutlineHasNoBookmarks() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.pdf"));
        QVERIFY(writeFile(path, makePdf(fourPages())));
        // A document with no /Outlines gives an empty list, not an error.
        QVERIFY(PdfEngine::readBookmarks(path).isEmpty());
    }

    void aFileThatIsNotAPdfIsAnError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.pdf"));
        QVERIFY(writeFile(path, QByteArray("just text")));
        // The .pdf name does not matter: text content throws PdfError.
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfEngine::readBookmarks(path));
    }
};

QTEST_GUILESS_MAIN(TestPdfBookmarks)
#include "tst_pdf_bookmarks.moc"
