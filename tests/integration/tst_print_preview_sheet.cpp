// What reaches the printer from the single-page print screen, pixel for pixel:
// the area of page 12 of a document at true size on the sheet, in portrait,
// in landscape and from a page that declares a quarter turn.
#include "await.h"
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "cups_test_server.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_output.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "raster_compare.h"
#include "sandbox_client.h"
#include "screens/print_preview.h"
#include "services/sign_in.h"
#include "test_environment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace PdfFixture;

namespace {

constexpr int dpi = 150;

int acceptedJob(const TestSupport::DiagnosticCapture& console) {
    static const QRegularExpression pattern(QStringLiteral("^Print job (\\d+) accepted by "));
    for (const QString& line : console.lines()) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestPrintPreviewSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SandboxClient> m_shop;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        const std::optional<QString> failure = TestSupport::await(
            SignIn::signIn(SandboxClient::sampleEmail, QString::fromLatin1(SandboxClient::samplePassword)));
        QVERIFY(!failure);
    }

    void sheet_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("portrait 8.0 x 6.0") << 0 << false << 8.0 << 6.0;
        QTest::newRow("landscape 6.0 x 8.0") << 0 << true << 6.0 << 8.0;
        QTest::newRow("page with /Rotate 90, portrait") << 90 << false << 8.0 << 6.0;
    }
    void sheet() {
        QFETCH(int, rotate);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);

        // A 14-page document; page 12 as the viewer hands it to the screen.
        QList<PageSpec> pages;
        for (int i = 0; i < 14; ++i)
            pages << (rotate ? PageSpec::sized(792, 612, rotate) : PageSpec::sized(612, 792));
        const QString document =
            m_dir.filePath(QStringLiteral("manual-%1-%2.pdf").arg(rotate).arg(landscape));
        QVERIFY(writeFile(document, makePdf(pages)));
        const QString onePage = m_dir.filePath(QStringLiteral("page-%1-%2.pdf").arg(rotate).arg(landscape));
        {
            OpenedPdf pdf = OpenedPdf::readFile(document);
            writeFileAtomically(onePage, PdfEngine::buildPageCopy(pdf, 11));
        }

        PrintPreviewPage page(onePage, QStringLiteral("doc-12"));
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page._isLoading, 30000);
        choose(page.printerBox(), QStringLiteral("LaserJet_4250"));
        choose(page.paperBox(), QStringLiteral("Letter"));
        choose(page.orientationBox(), landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
        type(page.widthField(), QString::number(width));
        type(page.heightField(), QString::number(height));
        QCOMPARE(page._selectionWidth, width);
        QCOMPARE(page._selectionHeight, height);
        m_shop->clearJournal();
        TestSupport::DiagnosticCapture console;
        page.printButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page._isPrinting, 30000);
        QCOMPARE(MessageBar::current(&page)->text(), QStringLiteral("Print job sent!"));

        const int id = acceptedJob(console);
        QVERIFY(id > 0);
        QVERIFY(CupsTestServer::waitForJobEnd(id));
        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(id);
        QVERIFY(received);
        const QString job = m_dir.filePath(QStringLiteral("job-%1.pdf").arg(id));
        QVERIFY(writeFile(job, *received));
        QCOMPARE(pdfinfoPageCount(job), 1);
        const std::optional<PageBoxes> boxes = pdfinfoBoxes(job, 1);
        QVERIFY(boxes);
        QCOMPARE(QSizeF(boxes->width(), boxes->height()), QSizeF(612, 792));
        QCOMPARE(boxes->rotation, 0);

        // The source page as a reader sees it, and the sheet, at 150 dpi.
        const Raster source = render(document, 12, dpi);
        const Raster sheet = render(job, 1, dpi);
        QVERIFY(!source.isNull() && !sheet.isNull());
        const int w = qRound(width * dpi), h = qRound(height * dpi);
        Raster expected = source.region(0, 0, w, h);
        QRect region(0, 0, w, h);
        if (landscape) {
            // Against the sheet's top-right corner, turned a quarter turn clockwise.
            expected = expected.turnedClockwise();
            region = QRect(sheet.width - h, 0, h, w);
        }
        const Raster printed = sheet.region(region.x(), region.y(), region.width(), region.height());
        if (landscape) {
            // A quarter-turned render anti-aliases a few edges differently: each
            // pixel must lie within the range of its expected 3 x 3 neighbourhood,
            // which any shift or scale of the content breaks.
            QCOMPARE(pixelsOutsideNeighbourhood(printed, expected), 0);
        } else {
            QCOMPARE(differingPixels(printed, expected), 0);
        }
        // Nothing else is printed; the one-pixel line along the area's edges may
        // carry the anti-aliased edge of the clip.
        const QRect nearArea =
            region.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, sheet.width, sheet.height));
        const qint64 inkOutside =
            nonWhitePixels(sheet, 0, 0, sheet.width, sheet.height) -
            nonWhitePixels(sheet, nearArea.x(), nearArea.y(), nearArea.width(), nearArea.height());
        QCOMPARE(inkOutside, 0);

        const QList<SandboxClient::JournalEntry> posts = m_shop->journalFor("/wp-json/api/logs");
        QCOMPARE(posts.size(), 1);
        const nlohmann::ordered_json record = nlohmann::ordered_json::parse(posts.first().body.toStdString());
        QCOMPARE(record.at("action").get<std::string>(), std::string("PRINT_SINGLE"));
        nlohmann::ordered_json details;
        details["printer"] = "LaserJet_4250";
        details["paper_size"] = "Letter";
        details["width"] = width;
        details["height"] = height;
        details["landscape"] = landscape;
        details["copies"] = 1;
        QCOMPARE(record.at("details").dump(), details.dump());
    }
};

QTEST_MAIN(TestPrintPreviewSheet)
#include "tst_print_preview_sheet.moc"
