#include "screens/viewer_pdf_view.h"
#include "test_environment.h"
#include "text_pdf_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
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

    std::unique_ptr<QPdfDocument> load(int pages) {
        const QString path = m_files.filePath(QStringLiteral("pages-%1.pdf").arg(pages));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(TextPdfFixture::makeNumberedPdf(pages)) < 0)
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        auto doc = std::make_unique<QPdfDocument>();
        if (doc->load(path) != QPdfDocument::Error::None)
            qFatal("cannot load %s", qPrintable(path));
        return doc;
    }

    static std::unique_ptr<ViewerPdfView> show(QPdfDocument* doc) {
        auto view = std::make_unique<ViewerPdfView>();
        view->setFrameShape(QFrame::NoFrame);
        view->resize(700, 900);
        view->setDocument(doc);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // Waits until every page on screen has its image at its shown size.
    static bool settle(ViewerPdfView* view) {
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
            10000);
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
    }
    void paintsEachShownPageAsTheDocumentRendersIt() {
        QFETCH(double, zoom);
        QFETCH(int, scrollToPage);
        auto doc = load(12);
        auto view = show(doc.get());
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
            const QImage expected = reference(doc.get(), page, layout.pageRect(page).size())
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
        auto doc = load(40);
        auto view = show(doc.get());
        QVERIFY(view);
        QVERIFY(settle(view.get()));
        QVERIFY(view->renderedPages().contains(1));

        view->verticalScrollBar()->setValue(view->pageLayout().scrollYForPage(30));
        QVERIFY(settle(view.get()));
        const QList<int> near = view->renderedPages();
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
        auto first = load(5);
        auto view = show(first.get());
        QVERIFY(view);
        QVERIFY(settle(view.get()));
        QVERIFY(!view->renderedPages().isEmpty());

        // Another document, then none, while a page may still be rendering: nothing of the old one stays.
        auto second = load(3);
        view->setDocument(second.get());
        first.reset();
        QVERIFY(settle(view.get()));
        QSignalSpy rendered(view.get(), &ViewerPdfView::pageRendered);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->viewport()->repaint();
        view->setDocument(nullptr);
        second.reset();
        QVERIFY(view->renderedPages().isEmpty());
        QTest::qWait(50);
        QVERIFY(view->renderedPages().isEmpty());
        view->viewport()->repaint(); // paints the empty view
    }
};

QTEST_MAIN(TestViewerPdfView)
#include "tst_viewer_pdf_view.moc"
