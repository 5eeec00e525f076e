/*
 * Checks how the engine reads a page's size and rotation, reports its size in inches, and copies
 * it into a one-page file. Each data row builds a two-page PDF with the page under test second.
 * The row's page is checked against Poppler's pdfinfo and against the expected stored width,
 * height and normalized rotation. It is then copied, and the copy must keep those boxes, the same
 * rotation and identical rendering. Other slots cover getPdfInfo reading the first page,
 * overwriting an earlier copy, out-of-range indexes and the fixed paper table.
 */
#include "pdf/page_copy.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "test_environment.h"

#include <QTest>

using namespace PdfFixture;

// PageRecipe has to be a registered metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(PageRecipe)

class TestPdfPageSize : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void sizesAndOnePageCopies_data() {
        QTest::addColumn<PageRecipe>("layout");
        QTest::addColumn<double>("width");  // stored, before rotation
        QTest::addColumn<double>("height"); // stored, before rotation
        QTest::addColumn<int>("rotation");

        QTest::newRow("letter") << PageRecipe::sized(612, 792) << 612.0 << 792.0 << 0;
        QTest::newRow("standard A4") << PageRecipe::sized(595, 842) << 595.0 << 842.0 << 0;
        QTest::newRow("landscape") << PageRecipe::sized(792, 612) << 792.0 << 612.0 << 0;
        QTest::newRow("fractional") << PageRecipe::sized(595.28, 841.89) << 595.28 << 841.89 << 0;
        PageRecipe offset;
        offset.mediaBox = Box{-36, -72, 648, 828};
        offset.cropBox = Box{36, 72, 576, 756};
        offset.trimBox = Box{72, 108, 540, 720};
        // The expected 540 x 684 is the crop box (576 - 36 by 756 - 72), not the trim box (468 x
        // 612) or the media box (684 x 900).
        QTest::newRow("offset crop box") << offset << 540.0 << 684.0 << 0;
        PageRecipe swapped = offset;
        // Giving the crop box by its opposite corners must still yield positive 540 x 684.
        swapped.cropBox = Box{576, 756, 36, 72};
        QTest::newRow("crop box given by other corners") << swapped << 540.0 << 684.0 << 0;
        PageRecipe overhanging;
        overhanging.mediaBox = Box{0, 0, 612, 792};
        overhanging.cropBox = Box{-100, 36, 700, 756};
        // The crop box is clipped to the media box: x from -100..700 becomes 0..612, y stays
        // 36..756, so 612 x 720.
        QTest::newRow("crop box beyond the media box") << overhanging << 612.0 << 720.0 << 0;
        // Rotation leaves the stored width and height alone and only shows in the reported
        // rotation.
        for (int rotation : {90, 180, 270}) {
            PageRecipe rotated = offset;
            rotated.rotate = rotation;
            QTest::addRow("offset rotated %d", rotation) << rotated << 540.0 << 684.0 << rotation;
        }
        PageRecipe split = offset;
        split.rotate = 270;
        split.splitContent = true;
        // The page's content is split over two streams, which the pixel comparison of the copy
        // must still reproduce.
        QTest::newRow("two content streams") << split << 540.0 << 684.0 << 270;
        PageRecipe inherited = PageRecipe::sized(612, 792, 270);
        inherited.inheritRotate = true;
        // /Rotate sits on the parent node, so it must be found by inheritance.
        QTest::newRow("inherited rotation") << inherited << 612.0 << 792.0 << 270;
        // Rotations are normalized into 0..270: -90 reads as 270 and 450 as 90.
        QTest::newRow("rotation -90") << PageRecipe::sized(612, 792, -90) << 612.0 << 792.0 << 270;
        QTest::newRow("rotation 450") << PageRecipe::sized(612, 792, 450) << 612.0 << 792.0 << 90;
    }
    void sizesAndOnePageCopies() {
        QFETCH(PageRecipe, layout);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, rotation);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.pdf"));
        // The page under test is the second, so that indexes matter.
        QVERIFY(writeFile(path, makePdf({PageRecipe::sized(300, 400), layout})));

        // Poppler agrees on the box and rotation we read.
        const auto poppler = pdfinfoBoxes(path, 2);
        QVERIFY(poppler);
        OpenedPdf pdf = OpenedPdf::readFile(path);
        // The engine's index is zero-based, while pdfinfo counts pages from 1, hence 1 here and 2
        // above.
        const PdfEngine::PageSize size = PdfEngine::pageSize(pdf, 1);
        QVERIFY2(qAbs(size.width - poppler->width()) < 0.01 && qAbs(size.height - poppler->height()) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width).arg(size.height)));
        QCOMPARE(size.rotation, poppler->rotation);
        // Poppler is only trusted to 0.01 points; the expected values, including 595.28 x 841.89,
        // must match almost exactly.
        QVERIFY(qAbs(size.width - width) < 1e-9 && qAbs(size.height - height) < 1e-9);
        QCOMPARE(size.rotation, rotation);

        // Inches as the reader sees the page.
        const PageInfo info = PdfEngine::pageInfo(pdf, 1);
        // At 90 or 270 degrees the reader sees the sides swapped, e.g. offset rotated 90 gives 684
        // / 72 = 9.5 by 540 / 72 = 7.5 inches.
        const bool turned = rotation % 180 != 0;
        QCOMPARE(info.width, (turned ? height : width) / 72);
        QCOMPARE(info.height, (turned ? width : height) / 72);

        // The one-page copy: same size, same rotation, same look.
        const QString copy = dir.filePath(QStringLiteral("preview_page_temp.pdf"));
        PdfEngine::copyPageToFile(path, 1, copy);
        QCOMPARE(pdfinfoPageCount(copy), 1);
        const auto copied = pdfinfoBoxes(copy, 1);
        QVERIFY(copied);
        QVERIFY(qAbs(copied->width() - width) < 0.01 && qAbs(copied->height() - height) < 0.01);
        QCOMPARE(copied->rotation, rotation);
        // The copy's only page must render with no pixel differing from the source's second page.
        QCOMPARE(differingPixels(render(copy, 1, 18), render(path, 2, 18)), 0);
        // And its first page reads back as the same PageInfo.
        QCOMPARE(PdfEngine::getPdfInfo(copy), info);
    }

    void getPdfInfoReadsTheFirstPage() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a4.pdf"));
        // The second page is Letter, so reading it instead of the first would give 8.5 x 11 rather
        // than A4.
        QVERIFY(writeFile(path, makePdf({PageRecipe::sized(595, 842), PageRecipe::sized(612, 792)})));
        const PageInfo info = PdfEngine::getPdfInfo(path);
        QCOMPARE(info.width, 595.0 / 72);
        QCOMPARE(info.height, 842.0 / 72);
        QCOMPARE(PdfEngine::pageCount(path), 2);
    }

    void copyingReplacesAnEarlierFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(path, makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(792, 612)})));
        const QString copy = dir.filePath(QStringLiteral("preview_page_temp.pdf"));
        PdfEngine::copyPageToFile(path, 0, copy);
        // The second copy must replace the first at the same path: width 792 can only come from
        // source page 1.
        PdfEngine::copyPageToFile(path, 1, copy);
        const auto boxes = pdfinfoBoxes(copy, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), 792.0);
    }

    void pageOutOfRangeIsAnError_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("negative") << -1;
        // The document has two pages, so 2 is the first index past the end.
        QTest::newRow("past the end") << 2;
        QTest::newRow("far past the end") << 1000000;
    }
    void pageOutOfRangeIsAnError() {
        QFETCH(int, index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(path, makePdf({PageRecipe::sized(612, 792), PageRecipe::sized(612, 792)})));
        OpenedPdf pdf = OpenedPdf::readFile(path);
        try {
            PdfEngine::pageSize(pdf, index);
            QFAIL("no failure");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("out of range")), qPrintable(e.message()));
        }
        const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfEngine::copyPageToFile(path, index, copy));
        // A failed copy must leave no output file behind.
        QVERIFY(!QFile::exists(copy));
    }

    void paperTable() {
        const QList<PaperSize>& papers = paperSizes();
        QStringList names;
        for (const PaperSize& paper : papers)
            names << paper.name;
        // The table's order is part of what is checked, not just its contents.
        QCOMPARE(names, (QStringList{"A4", "Letter", "Legal", "Tabloid", "SuperB"}));
        QCOMPARE(findPaperSize(QStringLiteral("A4"))->width, 8.27);
        QCOMPARE(findPaperSize(QStringLiteral("A4"))->height, 11.69);
        QCOMPARE(findPaperSize(QStringLiteral("Legal"))->height, 14.0);
        QCOMPARE(findPaperSize(QStringLiteral("SuperB"))->width, 13.0);
        // Lookup is case-sensitive, so a lower-case name finds nothing.
        QVERIFY(!findPaperSize(QStringLiteral("a4")));
    }
};

QTEST_GUILESS_MAIN(TestPdfPageSize)
#include "tst_pdf_page_size.moc"
