// What reaches the printer from the single-page print screen, pixel for pixel:
// the area of page 12 of a document at true size on the sheet, in portrait, in
// landscape and from a page that declares a quarter turn; the screen opened
// from the viewer's Current Page (on a document in the documents folder) or on
// a copy of the page handed to it.
#include "cups_test_server.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_output.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "print_hooks.h"
#include "printed_sheet.h"
#include "printing/print_preview_page.h"
#include "shop_session.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace PdfFixture;

namespace {

constexpr int timeout = 60000;

// `count` pages of width x height pt. Each page's media box starts a few points
// further from the origin than the one before, so that its grid of cells
// lies differently under the top-left corner and any other page than the one
// asked for shows in the pixels.
QByteArray numberedGridDocument(int count, double width, double height, int rotate) {
    QList<PageRecipe> pages;
    for (int i = 0; i < count; ++i) {
        PageRecipe page = PageRecipe::sized(width, height, rotate);
        page.mediaBox = Box{5.0 * i, 3.0 * i, 5.0 * i + width, 3.0 * i + height};
        pages << page;
    }
    return makePdf(pages);
}

} // namespace

class TestViewerPrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::optional<TestSupport::ShopSession> m_session;

    // The viewer on `document`, shown at page 12 (of 14).
    static void openAtPageTwelve(TavrelVelquist& root, const QString& documentId, const QString& document,
                                 PdfPreviewPage*& viewer) {
        viewer = TestSupport::ShopSession::openViewer(root, documentId, document);
        QVERIFY(viewer);
        QCOMPARE(viewer->state()->_totalPages, 14);
        viewer->_pageInputController->setFocus();
        viewer->_pageInputController->selectAll();
        QTest::keyClicks(viewer->_pageInputController, QStringLiteral("12"));
        QTest::keyClick(viewer->_pageInputController, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->state()->_currentPage, 12, timeout);
    }

    // Current Page in the viewer: the print screen on the documents folder's one preview file.
    void printScreenFromTheViewer(TavrelVelquist& root, int rotate, bool landscape, const QString& documentId,
                                  QString& document, PrintPreviewPage*& screen) {
        // Letter pages as a reader sees them: a quarter-turned page is stored landscape.
        const QString name = QStringLiteral("manual-%1-%2.pdf").arg(rotate).arg(landscape);
        document = m_session->document(name, rotate ? numberedGridDocument(14, 792, 612, rotate)
                                                    : numberedGridDocument(14, 612, 792, 0));
        PdfPreviewPage* viewer = nullptr;
        openAtPageTwelve(root, documentId, document, viewer);
        if (QTest::currentTestFailed())
            return;

        TestSupport::DiagnosticCapture console;
        QTest::mouseClick(viewer->currentPageButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = qobject_cast<PrintPreviewPage*>(root.navigator()->currentScreen())) != nullptr,
            timeout);
        // The page copy is the documents folder's one preview file.
        const QString previewFile = m_session->document(QStringLiteral("preview_page_temp.pdf"));
        QCOMPARE(screen->file, previewFile);
        QVERIFY(console.contains(QStringLiteral("Temporary PDF for preview created at: ") + previewFile));
        QCOMPARE(pdfinfoPageCount(previewFile), 1);
    }

    // A 14-page document; page 12 as the viewer hands it to the screen.
    void pageCopy(int rotate, bool landscape, QString& document, QString& onePage) {
        QList<PageRecipe> pages;
        for (int i = 0; i < 14; ++i)
            pages << (rotate ? PageRecipe::sized(792, 612, rotate) : PageRecipe::sized(612, 792));
        document = m_dir.filePath(QStringLiteral("manual-%1-%2.pdf").arg(rotate).arg(landscape));
        QVERIFY(writeFile(document, makePdf(pages)));
        onePage = m_dir.filePath(QStringLiteral("page-%1-%2.pdf").arg(rotate).arg(landscape));
        OpenedPdf pdf = OpenedPdf::readFile(document);
        writeFileAtomically(onePage, PdfEngine::buildPageCopy(pdf, 11));
    }

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        installPrintHooks();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace();
        QVERIFY(m_session->ready());
    }
    void cleanupTestCase() { m_session.reset(); }

    void currentPageToSheet_data() {
        QTest::addColumn<bool>("fromViewer");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("viewer: portrait 8.0 x 6.0") << true << 0 << false << 8.0 << 6.0;
        QTest::newRow("viewer: landscape 6.0 x 8.0") << true << 0 << true << 6.0 << 8.0;
        QTest::newRow("viewer: page with /Rotate 90, portrait 8.0 x 6.0")
            << true << 90 << false << 8.0 << 6.0;
        QTest::newRow("page copy: portrait 8.0 x 6.0") << false << 0 << false << 8.0 << 6.0;
        QTest::newRow("page copy: landscape 6.0 x 8.0") << false << 0 << true << 6.0 << 8.0;
        QTest::newRow("page copy: page with /Rotate 90, portrait") << false << 90 << false << 8.0 << 6.0;
    }
    void currentPageToSheet() {
        QFETCH(bool, fromViewer);
        QFETCH(int, rotate);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        const TestSupport::SheetArea area{QStringLiteral("LaserJet_4250"), landscape, width, height};

        QString document;
        QString documentId;
        std::unique_ptr<TavrelVelquist> root;
        std::unique_ptr<PrintPreviewPage> ownScreen;
        PrintPreviewPage* screen = nullptr;
        if (fromViewer) {
            documentId = QStringLiteral("manual-%1").arg(QTest::currentDataTag());
            root = TestSupport::ShopSession::showRoot();
            printScreenFromTheViewer(*root, rotate, landscape, documentId, document, screen);
        } else {
            documentId = QStringLiteral("doc-12");
            QString onePage;
            pageCopy(rotate, landscape, document, onePage);
            if (QTest::currentTestFailed())
                return;
            ownScreen = TestSupport::ShopSession::openPrintScreen(onePage, documentId);
            screen = ownScreen.get();
        }
        if (QTest::currentTestFailed())
            return;

        int job = 0;
        TestSupport::printArea(*screen, m_session->shop(), area, job);
        if (QTest::currentTestFailed())
            return;
        TestSupport::checkPrintedSheet(job, document, 12, area, m_dir.path());
        if (QTest::currentTestFailed())
            return;
        TestSupport::checkPrintRecord(m_session->shop(), documentId, area);
    }
};

QTEST_MAIN(TestViewerPrint)
#include "tst_viewer_print.moc"
