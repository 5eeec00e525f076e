// What reaches the printer from the single-page print screen, pixel for pixel:
// the area of page 12 of a document at true size on the sheet, in portrait,
// in landscape and from a page that declares a quarter turn.
#include "await.h"
#include "cups_test_server.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_output.h"
#include "pdf_fixture.h"
#include "printed_sheet.h"
#include "printing/print_preview_page.h"
#include "sandbox_client.h"
#include "services/sign_in.h"
#include "test_environment.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PdfFixture;

class TestPrintPreviewSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A shop instance started for this test case; its origin is put into the environment before
    // sign-in.
    std::unique_ptr<SandboxClient> m_shop;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        // Set before signIn is called, so the service origin is already in place when it runs.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        const std::optional<QString> failure = TestSupport::await(
            SignIn::signIn(SandboxClient::sampleEmail, QString::fromLatin1(SandboxClient::samplePassword)));
        // signIn yields a failure text or nothing, so an empty optional means the sign-in
        // succeeded.
        QVERIFY(!failure);
    }

    // Each row gives the page's /Rotate value, whether landscape is chosen, and the expected area
    // width and height for SheetArea; landscape swaps 8 x 6 to 6 x 8.
    void sheet_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("portrait 8.0 x 6.0") << 0 << false << 8.0 << 6.0;
        QTest::newRow("landscape 6.0 x 8.0") << 0 << true << 6.0 << 8.0;
        // The rotated row is built on 792 x 612 pages turned by 90, and it still expects the
        // portrait 8 x 6 area.
        QTest::newRow("page with /Rotate 90, portrait") << 90 << false << 8.0 << 6.0;
    }
    void sheet() {
        QFETCH(int, rotate);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        const TestSupport::SheetArea area{QStringLiteral("LaserJet_4250"), landscape, width, height};

        // A 14-page document; page 12 as the viewer hands it to the screen.
        QList<PageRecipe> pages;
        for (int i = 0; i < 14; ++i)
            pages << (rotate ? PageRecipe::sized(792, 612, rotate) : PageRecipe::sized(612, 792));
        const QString document =
            m_dir.filePath(QStringLiteral("manual-%1-%2.pdf").arg(rotate).arg(landscape));
        QVERIFY(writeFile(document, makePdf(pages)));
        const QString onePage = m_dir.filePath(QStringLiteral("page-%1-%2.pdf").arg(rotate).arg(landscape));
        {
            OpenedPdf pdf = OpenedPdf::readFile(document);
            // Index 11 is page 12 counted from zero; the inner block ends pdf's lifetime before
            // the screen opens the copy.
            writeFileAtomically(onePage, PdfEngine::buildPageCopy(pdf, 11));
        }

        PrintPreviewPage page(onePage, QStringLiteral("doc-12"));
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page.state()->_isLoadingPrinters, 30000); // asked off the window's thread
        int job = 0;
        // printArea fills job with the job number. A failed check inside a helper returns only
        // from that helper, so currentTestFailed is checked afterwards.
        TestSupport::printArea(page, *m_shop, area, job);
        if (QTest::currentTestFailed())
            return;
        // The printed sheet is compared with page 12 of the full 14-page document, not with the
        // one-page copy.
        TestSupport::checkPrintedSheet(job, document, 12, area, m_dir.path());
        if (QTest::currentTestFailed())
            return;
        // The last check confirms that the shop received a print record for doc-12 with the same
        // area.
        TestSupport::checkPrintRecord(*m_shop, QStringLiteral("doc-12"), area);
    }
};

QTEST_MAIN(TestPrintPreviewSheet)
#include "tst_print_preview_sheet.moc"
