#include "pdf_fixture.h"
#include "test_environment.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_pdf_view.h"

#include <QPdfDocument>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The controller shows a document once its first pages' sizes are read and
// reads the others in steps afterwards: the layout must end up exactly as if
// every size had been known from the start, with the current page where the
// user put it meanwhile.
class TestViewerController : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // Letter pages, then taller A3 ones, then small ones: each group's size
    // differs from the one read before it, so pages after it move.
    QString mixedSizes() {
        QList<PdfFixture::PageRecipe> pages;
        for (int i = 0; i < 3; ++i)
            pages.append(PdfFixture::PageRecipe::sized(612, 792));
        for (int i = 0; i < 3; ++i)
            pages.append(PdfFixture::PageRecipe::sized(842, 1191));
        pages.append(PdfFixture::PageRecipe::sized(400, 500, 90)); // shown turned: 500 x 400
        pages.append(PdfFixture::PageRecipe::sized(400, 500));
        const QString path = m_files.filePath(QStringLiteral("mixed.pdf"));
        if (!PdfFixture::writeFile(path, PdfFixture::makePdf(pages)))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QList<QSizeF> sizesOf(const QString& path) {
        QPdfDocument doc;
        if (doc.load(path) != QPdfDocument::Error::None)
            qFatal("cannot load %s", qPrintable(path));
        QList<QSizeF> sizes;
        for (int page = 0; page < doc.pageCount(); ++page)
            sizes.append(doc.pagePointSize(page));
        return sizes;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void pageSizesArriveInStepsAndTheCurrentPageStays_data() {
        QTest::addColumn<int>("perStep");
        QTest::addColumn<int>("jumpTo");
        QTest::addColumn<double>("zoom");
        QTest::newRow("one page a step, the top") << 1 << 1 << 1.0;
        QTest::newRow("two a step, a page past all read") << 2 << 7 << 1.0;
        QTest::newRow("three a step, an A3 page at 200 %") << 3 << 5 << 2.0;
        QTest::newRow("all in one step") << 0 << 8 << 1.0;
    }
    void pageSizesArriveInStepsAndTheCurrentPageStays() {
        QFETCH(int, perStep);
        QFETCH(int, jumpTo);
        QFETCH(double, zoom);
        const QString path = mixedSizes();
        const QList<QSizeF> real = sizesOf(path);

        ViewerPdfView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ViewerController controller;
        controller.attach(&view);
        controller.setPageSizesPerStep(perStep);
        QSignalSpy complete(&controller, &ViewerController::pageSizesRead);
        bool completeAtLoad = false;
        QList<QSizeF> atLoad;
        connect(&controller, &ViewerController::documentLoaded, this, [&] {
            completeAtLoad = controller.pageSizesComplete();
            atLoad = controller.pagePointSizes();
            // Before the next step: the user moves at once.
            controller.setZoomLevel(zoom);
            controller.jumpToPage(jumpTo);
        });
        controller.open(path);
        QVERIFY(QTest::qWaitFor([&] { return controller.isLoaded(); }, 10000));
        QCOMPARE(atLoad.size(), real.size());
        if (perStep > 0) {
            QVERIFY(!completeAtLoad);
            // The first step's pages have their own size, the others the last one read.
            for (int page = 0; page < real.size(); ++page)
                QCOMPARE(atLoad[page], real[std::min(page, perStep - 1)]);
        } else {
            QVERIFY(completeAtLoad);
            QCOMPARE(atLoad, real);
        }
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
        QVERIFY(controller.pageSizesComplete());
        QCOMPARE(controller.pagePointSizes(), real);

        // The view lays the pages out as it would with every size known from the start.
        const PageLayout expected =
            PageLayout::compute(real, ViewerPdfView::screenResolution() * zoom, view.viewport()->width(),
                                view.documentMargins(), view.pageSpacing());
        const PageLayout shown = view.pageLayout();
        QCOMPARE(shown.documentSize(), expected.documentSize());
        for (int page = 1; page <= real.size(); ++page)
            QCOMPARE(shown.pageRect(page), expected.pageRect(page));
        // The page the user went to is still current, its top where the jump put it.
        QCOMPARE(controller.currentPageNumber(), jumpTo);
        const int wanted = std::min(expected.scrollYForPage(jumpTo), view.verticalScrollBar()->maximum());
        QVERIFY2(std::abs(view.verticalScrollBar()->value() - wanted) <= 1,
                 qPrintable(QStringLiteral("scroll %1, page top at %2")
                                .arg(view.verticalScrollBar()->value())
                                .arg(wanted)));
    }
};

QTEST_MAIN(TestViewerController)
#include "tst_viewer_controller.moc"
