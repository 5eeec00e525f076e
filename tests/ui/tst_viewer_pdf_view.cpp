#include "flow_end.h"
#include "pdf_fixture.h"
#include "test_environment.h"
#include "text_pdf_fixture.h"
#include "viewer/viewer_pdf_view.h"
#include "viewer/viewer_threads.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The viewer's page view draws the pages itself from images rendered on a
// worker: what it paints must be the document's pages, where the layout puts
// them, at the size they are shown.
class TestViewerPdfView : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A document of numbered pages, opened here (for reference renders) and as the view's source.
    struct Document {
        std::unique_ptr<QPdfDocument> doc;
        std::shared_ptr<const ViewerSource> source;
        QList<QSizeF> sizes;
    };
    Document load(const QString& path) {
        Document d;
        d.doc = std::make_unique<QPdfDocument>();
        if (d.doc->load(path) != QPdfDocument::Error::None)
            qFatal("cannot load %s", qPrintable(path));
        for (int page = 0; page < d.doc->pageCount(); ++page)
            d.sizes.append(d.doc->pagePointSize(page));
        d.source = ViewerSource::file(path);
        return d;
    }
    Document load(int pages) {
        return load(write(QStringLiteral("pages-%1.pdf").arg(pages), TextPdfFixture::makeNumberedPdf(pages)));
    }

    static std::unique_ptr<ViewerPdfView> show(const Document& d) {
        auto view = std::make_unique<ViewerPdfView>();
        view->setFrameShape(QFrame::NoFrame);
        view->resize(700, 900);
        view->setSource(d.source, d.sizes);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // Waits until every page on screen has its image at its shown size.
    static bool settle(ViewerPdfView* view, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [view] {
                const PageLayout layout = view->pageLayout();
                const int top = view->verticalScrollBar()->value();
                const QRect shown(0, top, view->viewport()->width(), view->viewport()->height());
                const QList<int> rendered = view->renderedPages();
                for (int page = 1; page <= layout.pageCount(); ++page)
                    if (layout.pageRect(page).intersects(shown) && !rendered.contains(page))
                        return false;
                return true;
            },
            timeoutMs);
    }

    // The page as Qt PDF renders it at `size`, over white.
    static QImage reference(QPdfDocument* doc, int page, QSize size) {
        QImage white(size, QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, doc->render(page - 1, size));
        painter.end();
        return white;
    }

    static int largestDifference(const QImage& a, const QImage& b) {
        int largest = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            }
        return largest;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void paintsEachShownPageAsTheDocumentRendersIt_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("scrollToPage");
        QTest::newRow("first pages at 100 %") << 1.0 << 1;
        QTest::newRow("a middle page at 150 %") << 1.5 << 7;
        QTest::newRow("the last pages at 50 %") << 0.5 << 12;
        // Over the largest tile: the page comes in several clipped renders that must meet exactly.
        QTest::newRow("a page in tiles at 300 %") << 3.0 << 5;
    }
    void paintsEachShownPageAsTheDocumentRendersIt() {
        QFETCH(double, zoom);
        QFETCH(int, scrollToPage);
        const Document doc = load(12);
        auto view = show(doc);
        QVERIFY(view);
        view->setZoomFactor(zoom);
        view->verticalScrollBar()->setValue(view->pageLayout().scrollYForPage(scrollToPage));
        QVERIFY(settle(view.get()));

        const QImage screen = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const PageLayout layout = view->pageLayout();
        const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        int compared = 0;
        for (int page = 1; page <= layout.pageCount(); ++page) {
            const QRect onScreen = layout.pageRect(page).translated(-scroll).intersected(screen.rect());
            if (onScreen.isEmpty())
                continue;
            const QImage expected = reference(doc.doc.get(), page, layout.pageRect(page).size())
                                        .copy(onScreen.translated(scroll - layout.pageRect(page).topLeft()));
            const QImage painted = screen.copy(onScreen);
            // Rounding of the blend onto white may differ by a step.
            QVERIFY2(largestDifference(painted, expected) <= 2,
                     qPrintable(QStringLiteral("page %1").arg(page)));
            ++compared;
        }
        QVERIFY(compared >= 1);
        // The page text is there (not only white pages): some dark pixels.
        bool dark = false;
        for (int y = 0; y < screen.height() && !dark; ++y)
            for (int x = 0; x < screen.width() && !dark; ++x)
                dark = qGray(screen.pixel(x, y)) < 64;
        QVERIFY(dark);
    }

    void keepsImagesOnlyNearTheShownPagesAndRerendersOnZoom() {
        const Document doc = load(40);
        auto view = show(doc);
        QVERIFY(view);
        QVERIFY(settle(view.get()));
        QVERIFY(view->renderedPages().contains(1));
        QVERIFY(view->keptPages().contains(1));

        view->verticalScrollBar()->setValue(view->pageLayout().scrollYForPage(30));
        QVERIFY(settle(view.get()));
        QVERIFY(view->renderedPages().contains(30));
        const QList<int> near = view->keptPages();
        QVERIFY(near.contains(30));
        for (const int page : near)
            QVERIFY2(page >= 28 && page <= 33, qPrintable(QStringLiteral("page %1 kept").arg(page)));

        // At another zoom the old images no longer count; new ones come at the new size.
        view->setZoomFactor(2.0);
        QVERIFY(!view->renderedPages().contains(30));
        view->verticalScrollBar()->setValue(view->pageLayout().scrollYForPage(30));
        QVERIFY(settle(view.get()));
        QVERIFY(view->renderedPages().contains(30));
    }

    void dropsThePagesOfADocumentThatGoes() {
        const Document first = load(5);
        auto view = show(first);
        QVERIFY(view);
        QVERIFY(settle(view.get()));
        QVERIFY(!view->renderedPages().isEmpty());

        // Another document, then none, while a tile may still be rendering:
        // nothing of the old one stays, and nothing waits for the render.
        const Document second = load(3);
        view->setSource(second.source, second.sizes);
        QVERIFY(settle(view.get()));
        QSignalSpy rendered(view.get(), &ViewerPdfView::pageRendered);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->viewport()->repaint();
        view->setSource(nullptr, {});
        QVERIFY(view->renderedPages().isEmpty());
        QCOMPARE(view->imageBytes(), 0);
        // A render that was running has ended and been dropped.
        QVERIFY(TestSupport::waitForPool(ViewerThreads::renderPool()));
        QVERIFY(view->renderedPages().isEmpty());
        QCOMPARE(view->imageBytes(), 0);
        view->viewport()->repaint(); // paints the empty view
        // Gone while its render may run: the render ends on its own.
        view->setSource(first.source, first.sizes);
        view->viewport()->repaint();
        view.reset();
    }

    // An A0 plan at 300 % is some 10,000 x 14,000 pixels: only tiles in view
    // are rendered, and what is kept stays within the budget wherever the view goes.
    void keepsTheImagesOfAHugePageWithinTheBudget() {
        const Document plan =
            load(write(QStringLiteral("a0.pdf"), PdfFixture::makeHeavyPage(2384, 3370, 60)));
        auto view = show(plan);
        QVERIFY(view);
        view->setZoomFactor(3.0);
        const QSize whole =
            (QSizeF(view->pageLayout().pageRect(1).size()) * view->devicePixelRatioF()).toSize();
        QVERIFY(qint64(whole.width()) * whole.height() * 4 > ViewerPdfView::imageBudgetBytes);
        QScrollBar* vertical = view->verticalScrollBar();
        QScrollBar* horizontal = view->horizontalScrollBar();
        qint64 largest = 0;
        for (const double x : {0.0, 0.5, 1.0})
            for (const double y : {0.0, 0.3, 0.6, 1.0}) {
                horizontal->setValue(qRound(horizontal->maximum() * x));
                vertical->setValue(qRound(vertical->maximum() * y));
                // Each tile of the heavy plan takes a while: some 40 of them in all.
                QVERIFY(settle(view.get(), 120000));
                QVERIFY(view->renderedPages().contains(1));
                largest = std::max(largest, view->imageBytes());
                QVERIFY2(view->imageBytes() <= ViewerPdfView::imageBudgetBytes,
                         qPrintable(QString::number(view->imageBytes())));
            }
        // What shows is the plan at that zoom: the painted corner matches a
        // clipped reference render of the same spot.
        horizontal->setValue(horizontal->maximum() / 2);
        vertical->setValue(vertical->maximum() / 2);
        QVERIFY(settle(view.get(), 120000));
        const QRect page = view->pageLayout().pageRect(1);
        const QPoint scroll(horizontal->value(), vertical->value());
        const QRect shown =
            QRect(QPoint(0, 0), view->viewport()->size()).intersected(page.translated(-scroll));
        QPdfDocumentRenderOptions options;
        options.setScaledSize(page.size());
        const QRect clip = shown.translated(scroll - page.topLeft());
        options.setScaledClipRect(QRect(clip.topLeft(), clip.size() + QSize(1, 1)));
        QImage expected(clip.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.drawImage(0, 0, plan.doc->render(0, clip.size(), options));
        painter.end();
        const QImage screen = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(largestDifference(screen.copy(shown), expected) <= 2);
        QVERIFY(largest > 0);
    }
};

QTEST_MAIN(TestViewerPdfView)
#include "tst_viewer_pdf_view.moc"
