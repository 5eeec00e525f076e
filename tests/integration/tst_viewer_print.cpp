// From the viewer to the printer: Current Page on page 12 of a document in the
// documents folder, an area chosen on the print screen, and what the server
// received for it, pixel for pixel.
#include "cups_test_server.h"
#include "documents_folder.h"
#include "library_harness.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "print_hooks.h"
#include "printed_sheet.h"
#include "printing/print_preview_page.h"
#include "sandbox_client.h"
#include "screen_harness.h"
#include "test_environment.h"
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
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

    // The viewer on `document`, shown at page 12 (of 14).
    void openAtPageTwelve(TavrelVelquist& root, const QString& documentId, const QString& document,
                          PdfPreviewPage*& viewer) {
        root.navigator()->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentId"), documentId},
                                                             {QStringLiteral("documentPath"), document}});
        viewer = qobject_cast<PdfPreviewPage*>(root.navigator()->currentScreen());
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->state()->_isDocumentLoaded && !viewer->state()->_isLoading &&
                                     viewer->state()->_pdfDocument,
                                 timeout);
        QCOMPARE(viewer->state()->_totalPages, 14);
        viewer->_pageInputController->setFocus();
        viewer->_pageInputController->selectAll();
        QTest::keyClicks(viewer->_pageInputController, QStringLiteral("12"));
        QTest::keyClick(viewer->_pageInputController, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->state()->_currentPage, 12, timeout);
    }

    static std::unique_ptr<TavrelVelquist> showRoot() {
        auto root = std::make_unique<TavrelVelquist>();
        root->resize(1280, 800);
        root->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(root.get());
        return root;
    }

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        installPrintHooks();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        m_home = std::make_unique<TestSupport::TemporaryHome>();
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        TestSupport::signInSample();
    }
    void cleanupTestCase() {
        m_settings.reset();
        m_home.reset();
    }

    void currentPageToSheet_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("portrait 8.0 x 6.0") << 0 << false << 8.0 << 6.0;
        QTest::newRow("landscape 6.0 x 8.0") << 0 << true << 6.0 << 8.0;
        QTest::newRow("page with /Rotate 90, portrait 8.0 x 6.0") << 90 << false << 8.0 << 6.0;
    }
    void currentPageToSheet() {
        QFETCH(int, rotate);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        const TestSupport::SheetArea area{QStringLiteral("LaserJet_4250"), landscape, width, height};

        // Letter pages as a reader sees them: a quarter-turned page is stored landscape.
        const QString name = QStringLiteral("manual-%1-%2.pdf").arg(rotate).arg(landscape);
        m_home->writeFile(name, rotate ? numberedGridDocument(14, 792, 612, rotate)
                                       : numberedGridDocument(14, 612, 792, 0));
        const QString document = QDir(m_home->documentsFolder()).filePath(name);
        const QString documentId = QStringLiteral("manual-%1").arg(QTest::currentDataTag());

        std::unique_ptr<TavrelVelquist> root = showRoot();
        PdfPreviewPage* viewer = nullptr;
        openAtPageTwelve(*root, documentId, document, viewer);
        if (QTest::currentTestFailed())
            return;

        TestSupport::DiagnosticCapture console;
        QTest::mouseClick(viewer->currentPageButton(), Qt::LeftButton);
        PrintPreviewPage* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = qobject_cast<PrintPreviewPage*>(root->navigator()->currentScreen())) != nullptr,
            timeout);
        // The page copy is the documents folder's one preview file.
        const QString previewFile =
            QDir(m_home->documentsFolder()).filePath(QStringLiteral("preview_page_temp.pdf"));
        QCOMPARE(screen->file, previewFile);
        QVERIFY(console.contains(QStringLiteral("Temporary PDF for preview created at: ") + previewFile));
        QCOMPARE(pdfinfoPageCount(previewFile), 1);

        int job = 0;
        TestSupport::printArea(*screen, *m_shop, area, job);
        if (QTest::currentTestFailed())
            return;
        TestSupport::checkPrintedSheet(job, document, 12, area, m_dir.path());
        if (QTest::currentTestFailed())
            return;
        TestSupport::checkPrintRecord(*m_shop, documentId, area);
    }
};

QTEST_MAIN(TestViewerPrint)
#include "tst_viewer_print.moc"
