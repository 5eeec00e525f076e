/*
 * Runs PdfEngine::createCroppedPdf and placeOnPaper end to end. Fixtures build small source PDFs,
 * the engine cuts the top-left region of the displayed page and then puts that cut on an upright
 * sheet. The results are checked through poppler's page boxes, pixel-by-pixel renders at 24 dpi
 * and the exact console lines. The two calls always run in sequence, because the path returned by
 * the crop is the input to placing. Other slots check file naming, concurrent jobs on worker
 * threads and the PdfError thrown for bad input, each inside its own QTemporaryDir.
 */
#include "pdf/crop_and_place.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "test_environment.h"
#include "utils/number_format.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

using namespace PdfFixture;

namespace {

constexpr int dpi = 24; // 3 points per pixel: every size below is a whole number of pixels

// Converts points to whole pixels at dpi, so 576 points gives 192 pixels; qRound covers sizes that
// are not divisible by 3.
int pixels(double points) {
    return qRound(points * dpi / 72.0);
}

// Builds the page recipe for a fixture name used in the data rows; an unknown name stops the whole
// run through qFatal.
PageRecipe sourcePage(const QString& kind) {
    if (kind == QLatin1String("letter"))
        return PageRecipe::sized(612, 792);
    if (kind == QLatin1String("a4"))
        return PageRecipe::sized(595, 842);
    if (kind == QLatin1String("landscape"))
        return PageRecipe::sized(792, 612);
    // Media box not at 0,0, crop box offset inside it, trim box inside that.
    PageRecipe offset;
    // Boxes are given as corners, so the media box around the crop box spans 684 x 900 points.
    offset.mediaBox = Box{-36, -72, 648, 828};
    offset.cropBox = Box{36, 72, 612, 792}; // 576 x 720 visible
    offset.trimBox = Box{72, 108, 540, 720};
    // Each call builds a fresh offset recipe, so the rotated variants below change only rotate
    // (and splitContent) before returning it.
    if (kind == QLatin1String("offset"))
        return offset;
    if (kind == QLatin1String("offset rotated 90")) {
        offset.rotate = 90;
        return offset;
    }
    if (kind == QLatin1String("offset rotated 180")) {
        offset.rotate = 180;
        return offset;
    }
    if (kind == QLatin1String("offset rotated 270")) {
        offset.rotate = 270;
        return offset;
    }
    if (kind == QLatin1String("offset rotated 90, two content streams")) {
        offset.rotate = 90;
        offset.splitContent = true;
        return offset;
    }
    if (kind == QLatin1String("inherited 90")) {
        // Same size and 90 degree rotation as a plain sized page, but with inheritRotate set; its
        // row expects a 612 x 576 crop, which fits the 792 x 612 page as displayed.
        PageRecipe layout = PageRecipe::sized(612, 792, 90);
        layout.inheritRotate = true;
        return layout;
    }
    qFatal("unknown fixture %s", qPrintable(kind));
}

// Wraps a formatted number in the ANSI yellow and reset escape codes, the form the engine's
// console lines use for highlighted numbers.
QString yellow(double v) {
    return QStringLiteral("\033[33m") + formatNumber(v) + QStringLiteral("\033[0m");
}

} // namespace

class TestPdfCropAndPlace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Each row names a source fixture, the orientation, the requested size in inches, the paper
    // name, and the expected cropped page size and horizontal offset on the sheet in points.
    void cropsTheTopLeftRegionAndPlacesItOnPaper_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("widthInches");
        QTest::addColumn<double>("heightInches");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<double>("croppedWidth");
        QTest::addColumn<double>("croppedHeight");
        QTest::addColumn<double>("offsetX");

        // Worked examples and edge cases on Letter paper (612 x 792 points).
        QTest::newRow("portrait 8 x 10")
            << "letter" << false << 8.0 << 10.0 << "Letter" << 576.0 << 720.0 << 0.0;
        // In landscape the cut turns clockwise, so 8 x 7.5 inches (576 x 540) becomes a 540 x 576
        // page placed against the right edge: 612 - 540 = 72. Portrait rows expect offset 0.
        QTest::newRow("landscape 8 x 7.5")
            << "letter" << true << 8.0 << 7.5 << "Letter" << 540.0 << 576.0 << 72.0;
        QTest::newRow("portrait 8 x 6")
            << "letter" << false << 8.0 << 6.0 << "Letter" << 576.0 << 432.0 << 0.0;
        // 6 x 8 inches is 432 x 576; turned it is 576 x 432, and 612 - 576 = 36.
        QTest::newRow("landscape 6 x 8")
            << "letter" << true << 6.0 << 8.0 << "Letter" << 576.0 << 432.0 << 36.0;
        // The 792 x 612 source cut at 11 x 8.5 inches turns into 612 x 792, exactly the sheet, so
        // the offset is 0.
        QTest::newRow("landscape fills the sheet")
            << "landscape" << true << 11.0 << 8.5 << "Letter" << 612.0 << 792.0 << 0.0;
        QTest::newRow("whole page") << "letter" << false << 8.5 << 11.0 << "Letter" << 612.0 << 792.0 << 0.0;
        // The 8 x 11 inch cut (576 x 792) fits inside the 595 x 842 A4 page.
        QTest::newRow("A4 source on A4 paper")
            << "a4" << false << 8.0 << 11.0 << "A4" << 576.0 << 792.0 << 0.0;
        // Boxes that do not start at 0,0, and rotated pages (cut as displayed).
        QTest::newRow("offset crop box")
            << "offset" << false << 6.0 << 8.0 << "Letter" << 432.0 << 576.0 << 0.0;
        // The 576 x 720 visible area cut at 6 x 5 inches gives 432 x 360, turned 360 x 432, offset
        // 612 - 360 = 252.
        QTest::newRow("offset crop box landscape")
            << "offset" << true << 6.0 << 5.0 << "Letter" << 360.0 << 432.0 << 252.0;
        QTest::newRow("rotated 90") << "offset rotated 90" << false << 8.0 << 6.0 << "Letter" << 576.0
                                    << 432.0 << 0.0;
        // 9 x 7 inches is 648 x 504, turned 504 x 648, offset 612 - 504 = 108.
        QTest::newRow("rotated 90 landscape")
            << "offset rotated 90" << true << 9.0 << 7.0 << "Letter" << 504.0 << 648.0 << 108.0;
        // Expects the same numbers as the row above, so splitting the content into two streams
        // must not change the result.
        QTest::newRow("two content streams") << "offset rotated 90, two content streams" << true << 9.0 << 7.0
                                             << "Letter" << 504.0 << 648.0 << 108.0;
        QTest::newRow("rotated 180") << "offset rotated 180" << false << 7.0 << 9.0 << "Letter" << 504.0
                                     << 648.0 << 0.0;
        // 8.5 x 7.5 inches is 612 x 540, which fits the 720 x 576 visible area as displayed.
        QTest::newRow("rotated 270") << "offset rotated 270" << false << 8.5 << 7.5 << "Letter" << 612.0
                                     << 540.0 << 0.0;
        QTest::newRow("rotated 270 landscape")
            << "offset rotated 270" << true << 10.0 << 8.0 << "Letter" << 576.0 << 720.0 << 36.0;
        QTest::newRow("inherited rotation")
            << "inherited 90" << false << 8.5 << 8.0 << "Letter" << 612.0 << 576.0 << 0.0;
    }
    void cropsTheTopLeftRegionAndPlacesItOnPaper() {
        QFETCH(QString, source);
        QFETCH(bool, landscape);
        QFETCH(double, widthInches);
        QFETCH(double, heightInches);
        QFETCH(QString, paper);
        QFETCH(double, croppedWidth);
        QFETCH(double, croppedHeight);
        QFETCH(double, offsetX);

        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({sourcePage(source)})));
        // The test does not create this folder before the calls.
        const QString folder = dir.filePath(QStringLiteral("tavrel_docs"));
        const PaperSize paperSize = *findPaperSize(paper);
        // The screen passes the paper as it shows it: long side across in landscape.
        const double paperWidth = (landscape ? paperSize.height : paperSize.width) * 72;
        const double paperHeight = (landscape ? paperSize.width : paperSize.height) * 72;

        // Collects the console lines written while it lives; here it spans both engine calls.
        TestSupport::DiagnosticCapture console;
        const QString cropped =
            PdfEngine::createCroppedPdf(sourcePath, landscape, widthInches, heightInches, folder);
        // The cropped path feeds placing, so the two calls must run in this order.
        const QString placed = PdfEngine::placeOnPaper(cropped, paperWidth, paperHeight, landscape, folder);

        // Sizes as poppler reads them.
        const auto croppedBoxes = pdfinfoBoxes(cropped, 1);
        QVERIFY(croppedBoxes);
        // The cropped page carries no rotation even for rotated sources, so any turn has to be in
        // its content; sizes are compared within 0.01 points.
        QCOMPARE(croppedBoxes->rotation, 0);
        QVERIFY(qAbs(croppedBoxes->width() - croppedWidth) < 0.01);
        QVERIFY(qAbs(croppedBoxes->height() - croppedHeight) < 0.01);
        const auto paperBoxes = pdfinfoBoxes(placed, 1);
        QVERIFY(paperBoxes);
        const double pw = paperSize.width * 72, ph = paperSize.height * 72; // always upright
        QVERIFY2(qAbs(paperBoxes->width() - pw) < 0.01, qPrintable(QString::number(paperBoxes->width())));
        QVERIFY(qAbs(paperBoxes->height() - ph) < 0.01);
        QCOMPARE(paperBoxes->rotation, 0);

        // What a reader sees: the source's top-left region (turned clockwise in landscape).
        const Raster sourceImage = render(sourcePath, 1, dpi);
        const Raster croppedImage = render(cropped, 1, dpi);
        const Raster paperImage = render(placed, 1, dpi);
        QVERIFY(!sourceImage.isNull() && !croppedImage.isNull() && !paperImage.isNull());
        // Expected image: the source render cut from its top-left pixel; for example, 8 x 10
        // inches is 576 x 720 points, or 192 x 240 pixels.
        Raster expected = sourceImage.region(0, 0, pixels(widthInches * 72), pixels(heightInches * 72));
        QVERIFY(!expected.isNull());
        if (landscape)
            expected = expected.turnedClockwise();
        // Exact match is required: zero differing pixels.
        QCOMPARE(differingPixels(croppedImage, expected), 0);

        // On the rendered sheet the cut sits at row 0 and at column offsetX / 3, e.g. column 24
        // for offset 72.
        const int x = pixels(offsetX);
        QCOMPARE(
            differingPixels(paperImage.region(x, 0, croppedImage.width, croppedImage.height), croppedImage),
            0);
        // Nothing else on the sheet; the one-pixel line along the area's edges
        // may carry the anti-aliased edge of the clip.
        const qint64 nearArea =
            nonWhitePixels(paperImage, x - 1, 0, croppedImage.width + 2, croppedImage.height + 1);
        QCOMPARE(nonWhitePixels(paperImage, 0, 0, paperImage.width, paperImage.height), nearArea);

        // One line comes from createCroppedPdf and two from placeOnPaper; the first is checked
        // verbatim in consoleLinesOfTheWorkedExamples.
        QCOMPARE(console.lines().size(), 3);
        // placeOnPaper logs the upright sheet size even when a landscape row passed it swapped.
        QCOMPARE(console.lines().at(1), QStringLiteral("placeOnPaper: paperWidth=") + formatNumber(pw) +
                                            QStringLiteral(", paperHeight=") + formatNumber(ph) +
                                            QStringLiteral(", croppedPdfSize=") + formatNumber(croppedWidth) +
                                            QStringLiteral("x") + formatNumber(croppedHeight));
        // The vertical offset is 0 in every row.
        QCOMPARE(console.lines().at(2),
                 QStringLiteral("Placed cropped PDF of size ") + yellow(croppedWidth) +
                     QStringLiteral(" x ") + yellow(croppedHeight) + QStringLiteral(" on paper size ") +
                     yellow(pw) + QStringLiteral(" x ") + yellow(ph) + QStringLiteral(" at offset (") +
                     yellow(offsetX) + QStringLiteral(", ") + yellow(0.0) + QStringLiteral(")"));
    }

    // Pins the exact console text of the Letter landscape 8 x 7.5 example, escape codes and one
    // decimal place included: widthPoints is already the turned width 540 (7.5 x 72), and 612 -
    // 540 gives offset 72.
    void consoleLinesOfTheWorkedExamples() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(612, 792)})));
        TestSupport::DiagnosticCapture console;
        const QString cropped = PdfEngine::createCroppedPdf(sourcePath, true, 8.0, 7.5, dir.path());
        PdfEngine::placeOnPaper(cropped, 792.0, 612.0, true, dir.path());
        QCOMPARE(
            console.lines(),
            QStringList(
                {QStringLiteral("CROPPED PDF: widthInches=\033[33m8.0\033[0m, heightInches=\033[33m7.5\033["
                                "0m, widthPoints=\033[33m540.0\033[0m, heightPoints=\033[33m576.0\033[0m,"
                                " isLandscape=true"),
                 QStringLiteral("placeOnPaper: paperWidth=612.0, paperHeight=792.0, "
                                "croppedPdfSize=540.0x576.0"),
                 QStringLiteral("Placed cropped PDF of size \033[33m540.0\033[0m x \033[33m576.0\033[0m "
                                "on paper size \033[33m612.0\033[0m x \033[33m792.0\033[0m at offset "
                                "(\033[33m72.0\033[0m, \033[33m0.0\033[0m)")}));
    }

    // Placement keeps the paper size passed in rather than a whole-point A4: pdfinfo must report
    // 8.27 x 72 = 595.44 and 11.69 x 72 = 841.68.
    void a4PaperIsTheTablesSize() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(595, 842)})));
        TestSupport::DiagnosticCapture console;
        const QString cropped = PdfEngine::createCroppedPdf(sourcePath, false, 8.0, 11.0, dir.path());
        const QString placed = PdfEngine::placeOnPaper(cropped, 8.27 * 72, 11.69 * 72, false, dir.path());
        const auto boxes = pdfinfoBoxes(placed, 1);
        QVERIFY(boxes);
        QVERIFY2(qAbs(boxes->width() - 595.44) < 0.01, qPrintable(QString::number(boxes->width())));
        QVERIFY(qAbs(boxes->height() - 841.68) < 0.01);
        // The console shows the exact product 8.27 x 72.
        QVERIFY(console.lines().at(1).startsWith(QStringLiteral("placeOnPaper: paperWidth=") +
                                                 formatNumber(8.27 * 72) + QStringLiteral(", paperHeight=") +
                                                 formatNumber(11.69 * 72)));
    }

    // Two identical jobs into one folder must give four distinct files, none overwriting the first
    // job's output.
    void everyJobWritesNewFilesAndKeepsEarlierOnes() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(612, 792)})));
        const QString folder = dir.filePath(QStringLiteral("docs"));
        QSet<QString> files;
        for (int job = 0; job < 2; ++job) {
            const QString cropped = PdfEngine::createCroppedPdf(sourcePath, false, 8.0, 6.0, folder);
            const QString placed = PdfEngine::placeOnPaper(cropped, 612, 792, false, folder);
            // Both outputs land directly in the folder passed in, so the job must create that
            // folder.
            QCOMPARE(QFileInfo(cropped).absolutePath(), QFileInfo(folder).absoluteFilePath());
            QVERIFY(QRegularExpression(QStringLiteral("^cropped_[0-9]{13}\\.pdf$"))
                        .match(QFileInfo(cropped).fileName())
                        .hasMatch());
            QVERIFY(QRegularExpression(QStringLiteral("^paper_[0-9]{13}\\.pdf$"))
                        .match(QFileInfo(placed).fileName())
                        .hasMatch());
            files << cropped << placed;
        }
        QCOMPARE(files.size(), 4);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 4);
    }

    // Six jobs run on QtConcurrent's pool against a Letter source rotated 90; odd jobs are
    // landscape with the sheet passed as 792 x 612, even jobs portrait.
    void jobsRunOnWorkerThreadsAtTheSameTime() {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(sourcePath, makePdf({PageRecipe::sized(612, 792, 90)})));
        const QString folder = dir.filePath(QStringLiteral("docs"));
        const QList<int> jobs{0, 1, 2, 3, 4, 5};
        const QList<QString> placed = QtConcurrent::blockingMapped(jobs, [&](int job) {
            const QString cropped = PdfEngine::createCroppedPdf(sourcePath, job % 2 == 1, 6.0, 5.0, folder);
            return PdfEngine::placeOnPaper(cropped, job % 2 == 1 ? 792 : 612, job % 2 == 1 ? 612 : 792,
                                           job % 2 == 1, folder);
        });
        // Names must stay distinct even when jobs run at once; each job leaves two files, twelve
        // in all.
        QCOMPARE(QSet<QString>(placed.begin(), placed.end()).size(), jobs.size());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2 * jobs.size());
        const Raster first = render(placed[0], 1, dpi), second = render(placed[1], 1, dpi);
        // Every later job must render identically to the first job of its orientation, so
        // concurrent runs must not disturb each other's output.
        for (int job = 2; job < jobs.size(); ++job)
            QCOMPARE(differingPixels(render(placed[job], 1, dpi), job % 2 == 1 ? second : first), 0);
    }

    // Each row gives source bytes, a width in inches and text that the PdfError message must
    // contain.
    void failuresCarryAMessageAndWriteNothing_data() {
        QTest::addColumn<QByteArray>("sourceBytes");
        QTest::addColumn<double>("widthInches");
        QTest::addColumn<QString>("messagePart");
        const QByteArray letter = makePdf({PageRecipe::sized(612, 792)});
        QTest::newRow("missing file") << QByteArray() << 8.0 << "Cannot read";
        QTest::newRow("not a PDF") << QByteArray("hello, not a pdf") << 8.0 << "not a readable PDF";
        // The first third of a valid PDF; the message only has to mention PDF.
        QTest::newRow("truncated") << letter.left(letter.size() / 3) << 8.0 << "PDF";
        // Zero, NaN and infinite widths are all rejected with the same message.
        QTest::newRow("zero width") << letter << 0.0 << "Invalid page size";
        QTest::newRow("not a number") << letter << qQNaN() << "Invalid page size";
        QTest::newRow("infinite") << letter << qInf() << "Invalid page size";
    }
    void failuresCarryAMessageAndWriteNothing() {
        QFETCH(QByteArray, sourceBytes);
        QFETCH(double, widthInches);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
        // Only the "missing file" row uses a null array, so only it skips writing the source.
        if (!sourceBytes.isNull())
            QVERIFY(writeFile(sourcePath, sourceBytes));
        const QString folder = dir.filePath(QStringLiteral("out"));
        // createCroppedPdf must throw PdfError; returning normally fails the row.
        try {
            PdfEngine::createCroppedPdf(sourcePath, false, widthInches, 6.0, folder);
            QFAIL("no failure");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
        // A failure must leave the output folder without files.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // A file with a PDF header and end marker but no page must make placeOnPaper throw and leave
    // no paper_ file; the filter ignores the input file in the same folder.
    void placingNeedsAPage() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cropped.pdf"));
        QVERIFY(writeFile(path, QByteArray("%PDF-1.4\n%%EOF\n")));
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfEngine::placeOnPaper(path, 612, 792, false, dir.path()));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("paper_*")}, QDir::Files).size(), 0);
    }
};

// Runs the slots with a non-GUI application object; the moc include supplies the Q_OBJECT code for
// a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPdfCropAndPlace)
#include "tst_pdf_crop_and_place.moc"
