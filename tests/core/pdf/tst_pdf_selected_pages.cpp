/*
 * Tests PdfEngine's selected-pages export: each test writes a fixture PDF into its own
 * QTemporaryDir, calls generateSelectedPagesPdf (or buildSelectedPagesPdf and
 * writeSelectedPagesPdf) to copy a page range into a new file, then checks the result's page
 * count, boxes and rotation, and compares renders against the source. Pages too large for any
 * supported paper are expected to come out blank. The blank page comes from an asset, and the
 * tests cover a missing asset and one that is not a PDF. DiagnosticCapture is opened before each
 * engine call so it collects every console line that call prints. Failures must throw PdfError and
 * leave no file in the folder.
 */
#include "pdf/pdf_error.h"
#include "pdf/selected_pages.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "test_environment.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace PdfFixture;

namespace {

// Low resolution keeps renders small. A 612-point page renders 612 * 18 / 72 = 153 pixels wide,
// and source and result are always rendered at this same dpi so their rasters can be compared
// pixel for pixel.
constexpr int dpi = 18;

// Width and height are in points, as pdfinfoBoxes reports them, and are matched within 0.01.
// Rotation is matched exactly.
struct PageExpectation {
    double width;
    double height;
    int rotation;
    bool blank; // carries only the blank page
};

} // namespace

// QFETCH can only hold these list types in data columns once they are registered with the
// meta-type system.
Q_DECLARE_METATYPE(QList<PageRecipe>)
Q_DECLARE_METATYPE(QList<PageExpectation>)

class TestPdfSelectedPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // The size of expected sets the page count the result must have. sourcePages[k] gives the
    // source page whose render result page k must equal.
    void copiesTheRangeOneToOne_data() {
        QTest::addColumn<QList<PageRecipe>>("source");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<QList<int>>("sourcePages"); // 1-based source page of each result page
        QTest::addColumn<QList<PageExpectation>>("expected");

        const PageRecipe letter = PageRecipe::sized(612, 792);
        QTest::newRow("letter") << QList<PageRecipe>{letter} << 1 << 1 << QList<int>{1}
                                << QList<PageExpectation>{{612, 792, 0, false}};
        // 936 points is 13 inches, SuperB's short side, so a 936-point square still fits that
        // paper.
        QTest::newRow("936 is not oversize") << QList<PageRecipe>{PageRecipe::sized(936, 936)} << 1 << 1
                                             << QList<int>{1} << QList<PageExpectation>{{936, 936, 0, false}};
        // Pages that fit one of the papers either way round keep their content;
        // only a page larger than SuperB (13 x 19 in) in both orientations is blank.
        QTest::newRow("legal and landscape tabloid keep their content")
            << QList<PageRecipe>{PageRecipe::sized(612, 1008), PageRecipe::sized(1224, 792)} << 1 << 2
            << QList<int>{1, 2} << QList<PageExpectation>{{612, 1008, 0, false}, {1224, 792, 0, false}};
        QTest::newRow("superB either way keeps its content")
            << QList<PageRecipe>{PageRecipe::sized(936, 1368), PageRecipe::sized(1368, 936)} << 1 << 2
            << QList<int>{1, 2} << QList<PageExpectation>{{936, 1368, 0, false}, {1368, 936, 0, false}};
        // Each page here misses SuperB by at least one point in both orientations: 937 exceeds
        // 936, and 1369 exceeds 1368.
        QTest::newRow("larger than superB is blank")
            << QList<PageRecipe>{PageRecipe::sized(1008, 1440), PageRecipe::sized(937, 937),
                                 PageRecipe::sized(936, 1369)}
            << 1 << 3 << QList<int>{1, 2, 3}
            << QList<PageExpectation>{{1008, 1440, 0, true}, {937, 937, 0, true}, {936, 1369, 0, true}};
        QTest::newRow("mixed sizes keep their order")
            << QList<PageRecipe>{letter, PageRecipe::sized(792, 612), PageRecipe::sized(595, 842), letter}
            << 1 << 4 << QList<int>{1, 2, 3, 4}
            << QList<PageExpectation>{
                   {612, 792, 0, false}, {792, 612, 0, false}, {595, 842, 0, false}, {612, 792, 0, false}};
        QTest::newRow("rotations are kept")
            << QList<PageRecipe>{PageRecipe::sized(612, 792, 90), PageRecipe::sized(612, 792, 180),
                                 PageRecipe::sized(792, 612, 270)}
            << 1 << 3 << QList<int>{1, 2, 3}
            << QList<PageExpectation>{{612, 792, 90, false}, {612, 792, 180, false}, {792, 612, 270, false}};
        // The media box starts at negative coordinates. The expected 540 x 684 is the crop box
        // (576 - 36 by 756 - 72), not the media or trim box, and it stays unswapped despite the
        // 90-degree rotation.
        PageRecipe offset;
        offset.mediaBox = Box{-36, -72, 648, 828};
        offset.cropBox = Box{36, 72, 576, 756};
        offset.trimBox = Box{72, 108, 540, 720};
        offset.rotate = 90;
        QTest::newRow("offset crop box, rotated") << QList<PageRecipe>{offset} << 1 << 1 << QList<int>{1}
                                                  << QList<PageExpectation>{{540, 684, 90, false}};
        // A range of 3 to 7 over five pages keeps only pages 3, 4 and 5, so the result has three
        // pages.
        QTest::newRow("range past the end is cut")
            << QList<PageRecipe>{letter, letter, PageRecipe::sized(792, 612), letter,
                                 PageRecipe::sized(595, 842)}
            << 3 << 7 << QList<int>{3, 4, 5}
            << QList<PageExpectation>{{792, 612, 0, false}, {612, 792, 0, false}, {595, 842, 0, false}};
        // The box and the rotation are copied even though the content is replaced by the blank
        // page.
        QTest::newRow("oversize rotated keeps size and rotation")
            << QList<PageRecipe>{PageRecipe::sized(1008, 1440, 90)} << 1 << 1 << QList<int>{1}
            << QList<PageExpectation>{{1008, 1440, 90, true}};
        QTest::newRow("rotated tabloid keeps its content")
            << QList<PageRecipe>{PageRecipe::sized(792, 1224, 90)} << 1 << 1 << QList<int>{1}
            << QList<PageExpectation>{{792, 1224, 90, false}};
    }
    // Runs one data row: build the source, export the range, then check each result page against
    // its expectation.
    void copiesTheRangeOneToOne() {
        QFETCH(QList<PageRecipe>, source);
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        QFETCH(QList<int>, sourcePages);
        QFETCH(QList<PageExpectation>, expected);

        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf(source)));
        TestSupport::DiagnosticCapture console;
        // The returned path names the new file. The docs folder does not exist beforehand; the
        // export creates it.
        const QString result = PdfEngine::generateSelectedPagesPdf(sourcePath, fromPage, toPage,
                                                                   dir.filePath(QStringLiteral("docs")));
        // Exactly one line is expected, so the default blank-page asset loaded without a message
        // even in the rows that use it.
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Generating PDF for pages %1 to %2").arg(fromPage).arg(toPage)});

        QCOMPARE(pdfinfoPageCount(result), expected.size());
        for (int k = 0; k < expected.size(); ++k) {
            const auto boxes = pdfinfoBoxes(result, k + 1);
            QVERIFY(boxes);
            QVERIFY2(
                qAbs(boxes->width() - expected[k].width) < 0.01 &&
                    qAbs(boxes->height() - expected[k].height) < 0.01,
                qPrintable(
                    QStringLiteral("page %1: %2 x %3").arg(k + 1).arg(boxes->width()).arg(boxes->height())));
            QCOMPARE(boxes->rotation, expected[k].rotation);

            // A blank page must render with zero non-white pixels. Any other page must render
            // identical to its source page.
            const Raster page = render(result, k + 1, dpi);
            QVERIFY(!page.isNull());
            if (expected[k].blank) {
                QCOMPARE(nonWhitePixels(page, 0, 0, page.width, page.height), 0);
            } else {
                // Looks exactly as the source page looks.
                QCOMPARE(differingPixels(page, render(sourcePath, sourcePages[k], dpi)), 0);
            }
        }
    }

    // The fifth argument points the engine at an asset file that does not exist. The engine then
    // prints a second line and copies the oversize page's content unchanged instead of blanking
    // it.
    void withoutTheBlankPageAssetOversizePagesKeepTheirContent() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(1008, 1440)})));
        TestSupport::DiagnosticCapture console;
        const QString result = PdfEngine::generateSelectedPagesPdf(
            sourcePath, 1, 1, dir.path(), dir.filePath(QStringLiteral("missing.pdf")));
        // The two lines are the "Generating PDF" line and the asset failure.
        QCOMPARE(console.lines().size(), 2);
        QVERIFY2(
            console.lines().at(1).startsWith(QStringLiteral("Failed to load empty page asset: Cannot read ")),
            qPrintable(console.lines().at(1)));
        QCOMPARE(differingPixels(render(result, 1, dpi), render(sourcePath, 1, dpi)), 0);
    }

    // The asset file exists but holds bytes that are not a PDF. The message names it by file name
    // only, and the page again keeps its content.
    void aBlankPageAssetThatIsNotAPdfIsReported() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(1440, 1008)})));
        const QString asset = dir.filePath(QStringLiteral("empty.pdf"));
        QVERIFY(writeFile(asset, QByteArray("not a pdf")));
        TestSupport::DiagnosticCapture console;
        const QString result = PdfEngine::generateSelectedPagesPdf(sourcePath, 1, 1, dir.path(), asset);
        QVERIFY(console.contains(
            QStringLiteral("Failed to load empty page asset: empty.pdf is not a readable PDF")));
        QCOMPARE(differingPixels(render(result, 1, dpi), render(sourcePath, 1, dpi)), 0);
    }

    // 1224 points exceeds 936, so the square page fits SuperB neither way round and is blanked.
    // Its render is 1224 * 18 / 72 = 306 pixels wide, so the blank page keeps the source size, not
    // the asset's 936.
    void theBlankPageAssetLoadsAndIsBlank() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(1224, 1224)})));
        TestSupport::DiagnosticCapture console;
        const QString result = PdfEngine::generateSelectedPagesPdf(sourcePath, 1, 1, dir.path());
        QVERIFY(!console.contains(QStringLiteral("Failed to load empty page asset")));
        const Raster page = render(result, 1, dpi);
        QCOMPARE(page.width, 1224 * dpi / 72);
        QCOMPARE(nonWhitePixels(page, 0, 0, page.width, page.height), 0);
        // The asset itself: one blank page 936 points square.
        QFile asset(QString::fromLatin1(PdfEngine::blankPageAsset));
        QVERIFY(asset.open(QIODevice::ReadOnly));
        const QString copy = dir.filePath(QStringLiteral("asset.pdf"));
        QVERIFY(writeFile(copy, asset.readAll()));
        const auto boxes = pdfinfoBoxes(copy, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 936.0);
        QCOMPARE(boxes->height(), 936.0);
    }

    // Pages 5 to 9 of a two-page source select nothing. The result is still a single blank page of
    // 595 x 842 points rather than an empty document.
    void aRangeAfterTheLastPageGivesOneEmptyPage() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(612, 792)})));
        const QString result = PdfEngine::generateSelectedPagesPdf(sourcePath, 5, 9, dir.path());
        QCOMPARE(pdfinfoPageCount(result), 1);
        const auto boxes = pdfinfoBoxes(result, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 595.0);
        QCOMPARE(boxes->height(), 842.0);
        const Raster page = render(result, 1, dpi);
        QCOMPARE(nonWhitePixels(page, 0, 0, page.width, page.height), 0);
    }

    // Written straight to a file, the document is the one built in memory, byte
    // for byte: small enough for one write, many small pieces, and a stream
    // longer than the writes are gathered into.
    void theWrittenFileHoldsTheDocumentBuiltInMemory_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << makePdf({PageRecipe::sized(612, 792)}) << 1;
        QList<PageRecipe> many;
        for (int i = 0; i < 10; ++i)
            many << PageRecipe::sized(300 + i, 400, (i % 4) * 90);
        QTest::newRow("ten pages") << makePdf(many) << 10;
        // The third case is the stream longer than the writes are gathered into, as described
        // above.
        QTest::newRow("long stream") << PdfFixture::makeHeavyPage(612, 792, 20000) << 1;
    }
    void theWrittenFileHoldsTheDocumentBuiltInMemory() {
        QFETCH(QByteArray, source);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, source));
        const QString output = dir.filePath(QStringLiteral("selected.pdf"));
        TestSupport::DiagnosticCapture console;
        // Both calls use one OpenedPdf, built from first, so the written file must equal what
        // building alone returned from that same document.
        OpenedPdf pdf = OpenedPdf::readFile(sourcePath);
        const QByteArray built = PdfEngine::buildSelectedPagesPdf(pdf, 1, pages);
        PdfEngine::writeSelectedPagesPdf(pdf, 1, pages, output);
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Comparing sizes first reports the two lengths when they differ, before the full byte
        // comparison.
        QCOMPARE(bytes.size(), built.size());
        QVERIFY(bytes == built);
        QCOMPARE(pdfinfoPageCount(output), pages);
    }

    // Two exports from one source into one folder must not overwrite each other. Each name carries
    // a millisecond stamp bracketed by clock readings taken around both calls, and the +2 admits
    // stamps up to 2 ms past the last reading.
    void theResultIsANewTimeStampedFileInTheFolder() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(612, 792)})));
        const QString folder = dir.filePath(QStringLiteral("tavrel_docs"));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString first = PdfEngine::generateSelectedPagesPdf(sourcePath, 1, 1, folder);
        const QString second = PdfEngine::generateSelectedPagesPdf(sourcePath, 1, 1, folder);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(first != second);
        for (const QString& path : {first, second}) {
            // The file lies directly in the given folder, which the first call created.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
            const auto match = QRegularExpression(QStringLiteral("^selected_pages_([0-9]+)\\.pdf$"))
                                   .match(QFileInfo(path).fileName());
            QVERIFY(match.hasMatch());
            const qint64 stamp = match.captured(1).toLongLong();
            QVERIFY(stamp >= before && stamp <= after + 2);
        }
        // Exactly two files means the export leaves nothing else, such as a temporary, in the
        // folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void sharedResourcesAreWrittenOnce() {
        // Three pages drawing one image from one resource dictionary, as TeX
        // writes shared fonts: the result holds the image once, and it shows on every page.
        QPDF pdf;
        pdf.emptyPDF();
        // The buffer is 64 x 64 pixels with 3 bytes each, matching DeviceRGB at 8 bits. (i * 37) %
        // 251 varies the bytes so the image renders non-uniformly.
        std::string pixels(64 * 64 * 3, '\0');
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<char>((i * 37) % 251);
        QPDFObjectHandle image = pdf.newStream(pixels);
        QPDFObjectHandle imageDict = image.getDict();
        imageDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        imageDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        imageDict.replaceKey("/Width", QPDFObjectHandle::newInteger(64));
        imageDict.replaceKey("/Height", QPDFObjectHandle::newInteger(64));
        imageDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        imageDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        // Making the dictionary indirect lets all three pages reference one object, which is what
        // the single image in the result relies on.
        resources = pdf.makeIndirectObject(resources);
        for (int i = 0; i < 3; ++i) {
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 612, 792}));
            page.replaceKey("/Resources", resources);
            // The cm operator scales the image to 288 points and places it at x = 36, 108 and 180
            // on pages 1 to 3, with y = 400, so each page renders differently.
            page.replaceKey("/Contents", pdf.newStream("q 288 0 0 288 " + std::to_string(36 + 72 * i) +
                                                       " 400 cm /Im0 Do Q\n"));
            // false appends the page after those already added, keeping pages in loop order.
            QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        const auto buffer = writer.getBufferSharedPointer();
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                                                 static_cast<qsizetype>(buffer->getSize()))));
        TestSupport::DiagnosticCapture console;
        const QString result = PdfEngine::generateSelectedPagesPdf(sourcePath, 1, 3, dir.path());

        QPDF written;
        written.processFile(result.toLocal8Bit().constData());
        int images = 0;
        // Counts every image stream among all objects of the result. One image for three pages
        // shows the shared resource was written once.
        for (QPDFObjectHandle object : written.getAllObjects())
            if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                ++images;
        QCOMPARE(images, 1);
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(differingPixels(render(result, page, dpi), render(sourcePath, page, dpi)), 0);
    }

    // The missing row uses a null QByteArray, which means no source file is written at all. The
    // truncated row keeps only the first 200 bytes of a valid letter-size PDF.
    void failuresCarryAMessageAndWriteNoFile_data() {
        QTest::addColumn<QByteArray>("sourceBytes");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QString>("messagePart");
        const QByteArray letter = makePdf({PageRecipe::sized(612, 792)});
        QTest::newRow("missing") << QByteArray() << 1 << "Cannot read";
        QTest::newRow("random bytes") << QByteArray(4096, '\x9c') << 1 << "not a readable PDF";
        QTest::newRow("truncated") << letter.left(200) << 1 << "PDF";
        QTest::newRow("page 0") << letter << 0 << "Invalid page range";
    }
    void failuresCarryAMessageAndWriteNoFile() {
        QFETCH(QByteArray, sourceBytes);
        QFETCH(int, fromPage);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        // isNull, not isEmpty, tells the missing row apart, so that row's source path does not
        // exist and the message is "Cannot read".
        if (!sourceBytes.isNull())
            QVERIFY(writeFile(sourcePath, sourceBytes));
        const QString folder = dir.filePath(QStringLiteral("docs"));
        TestSupport::DiagnosticCapture console;
        try {
            // toPage is fixed at 2. Reaching the next line means no PdfError was thrown, which
            // fails the row.
            PdfEngine::generateSelectedPagesPdf(sourcePath, fromPage, 2, folder);
            QFAIL("no failure");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
        QCOMPARE(console.lines().size(), 1); // only "Generating PDF for pages ..."
        // entryList of a folder that was never created is empty too, so this check holds whether
        // or not the failure happened before the folder was made.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }
};

// The tests run without a GUI application object, so rendering and PDF work must not need one.
QTEST_GUILESS_MAIN(TestPdfSelectedPages)
#include "tst_pdf_selected_pages.moc"
