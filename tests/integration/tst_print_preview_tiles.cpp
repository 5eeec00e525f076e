// The single-page print screen printing on several sheets and with a layer
// choice, through the private CUPS server and the sandbox shop: the tiled
// document the server received has the sheets the preview announced, the shop
// got the record, a refused job is reported, and the layers line appears once
// per job exactly when layers were chosen.
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "components/tile_grid_overlay.h"
#include "cups_test_server.h"
#include "layer_fixture.h"
#include "pdf/opened_pdf.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "printed_sheet.h"
#include "printing/cups_printing.h"
#include "printing/print_preview_page.h"
#include "printing/printers.h"
#include "shop_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestSupport::choose;
using TestSupport::lineAfter;

namespace {

// Milliseconds allowed for each wait in this case: the end of printing, the printer margins and
// the shop's journal.
constexpr int timeout = 60000;

} // namespace

class TestPrintPreviewTiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Optional so that the session is built in initTestCase and torn down in cleanupTestCase, not
    // together with the test object.
    std::optional<TestSupport::ShopSession> m_session;

    // Every print screen in this case is opened for the document id "doc-42". A layer choice is
    // passed on only when a test gives one.
    static std::unique_ptr<PrintPreviewPage> open(const QString& file,
                                                  std::optional<LayerChoice> layers = {}) {
        return TestSupport::ShopSession::openPrintScreen(file, QStringLiteral("doc-42"), std::move(layers));
    }

    // Presses Print and waits for the flow to end; the message bar's text.
    static QString print(PrintPreviewPage& page) {
        page.printButton()->click();
        // If printing has not ended within the timeout, a fixed marker text is returned, so the
        // caller's comparison fails and shows why.
        if (!QTest::qWaitFor([&] { return !page.state()->_isPrinting; }, timeout))
            return QStringLiteral("(still printing)");
        MessageBar* bar = MessageBar::current(&page);
        // When no bar is shown, the result is an empty string.
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace();
        // If ready() fails here, the remaining slots do not run.
        QVERIFY(m_session->ready());
    }
    void cleanupTestCase() { m_session.reset(); }

    void tiledPrintReachesThePrinter() {
        // A 17 x 22 in plan on Letter.
        const QString file = m_dir.filePath(QStringLiteral("plan.pdf"));
        // 1224 x 1584 points is 17 x 22 inches at 72 points per inch.
        QVERIFY(
            PdfFixture::writeFile(file, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(1224, 1584)})));
        auto page = open(file);
        choose(page->printerBox(), QStringLiteral("LaserJet_4250"));
        page->tileSwitch()->click();
        // After tiling is switched on, the test waits for the printer margins before it reads the
        // caption.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->_printerMargins.has_value(), timeout);
        QVERIFY(page->tileOverlay()->showsTiling());
        const QString caption = page->tileOverlay()->caption();
        // Matches a caption such as "6 sheets (2 × 3)": the total followed by two counts. The × is
        // U+00D7, not the letter x.
        static const QRegularExpression counts(QStringLiteral("^(\\d+) sheets \\((\\d+) \u00d7 (\\d+)\\)$"));
        const QRegularExpressionMatch announced = counts.match(caption);
        QVERIFY2(announced.hasMatch(), qPrintable(caption));
        const int sheets = announced.captured(1).toInt();
        QVERIFY(sheets > 1);

        // Clearing the journal means the later check counts only this print's log record.
        m_session->shop().clearJournal();
        TestSupport::DiagnosticCapture console;
        QCOMPARE(print(*page), QStringLiteral("Print job sent!"));
        QVERIFY(page->printButton()->isClickable());
        // Automatic orientation: the fewer sheets of the two (17 x 22 in on
        // Letter: 6 sheets landscape, 9 portrait).
        const QString tiles = lineAfter(console, QStringLiteral("Tiles: "));
        // The console line must repeat the caption's total and both counts in the same order and
        // add the paper and the orientation.
        QCOMPARE(sheets, 6);
        QCOMPARE(tiles, QStringLiteral("%1 sheets (%2 x %3) on Letter paper, landscape")
                            .arg(sheets)
                            .arg(announced.captured(2), announced.captured(3)));
        // The tiled job must use the true-size options for Letter, in the same text form that the
        // app logs.
        QVERIFY(console.contains(
            QStringLiteral("CUPS options: ") +
            CupsPrinting::optionsText(CupsPrinting::trueSizeOptions(QStringLiteral("Letter")))));
        // lineAfter gives a null string when no such line exists. A plain PDF with no layer choice
        // gets no layers line.
        QVERIFY(lineAfter(console, QStringLiteral("Layers printed: ")).isNull());
        const TestSupport::ShopSession::PrintedJob printed =
            TestSupport::ShopSession::acceptedJob(console.lines());
        QVERIFY2(printed.id > 0, qPrintable(console.lines().join('\n')));
        const std::optional<CupsTestServer::JobRecord> job = printed.record;
        QVERIFY(job);
        // The job must carry true-size attributes: Letter paper, no fit-to-page and no print
        // scaling.
        QCOMPARE(job->value(QStringLiteral("PageSize")), QStringLiteral("Letter"));
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        const std::optional<QByteArray> received = printed.document;
        QVERIFY(received);
        OpenedPdf document = OpenedPdf::fromBytes(*received, QStringLiteral("received"));
        // The server received one PDF page for each announced sheet, which is 6 here.
        QCOMPARE(document.pageCount(), sheets);

        // The log record may arrive after the print flow ends, so the journal is polled until it
        // holds exactly one entry.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->shop().journalFor("/wp-json/api/logs").size(), 1, timeout);
        const nlohmann::ordered_json record = nlohmann::ordered_json::parse(
            m_session->shop().journalFor("/wp-json/api/logs").first().body.toStdString());
        QCOMPARE(record.at("action").get<std::string>(), std::string("PRINT_SINGLE"));
        QCOMPARE(record.at("details").at("sheets").get<int>(), sheets);
        // The record gives the plan's size of 17 x 22, not the size of the sheet.
        QCOMPARE(record.at("details").at("width").get<double>(), 17.0);
        QCOMPARE(record.at("details").at("height").get<double>(), 22.0);
    }

    void refusedTiledJobIsReported() {
        const QString file = m_dir.filePath(QStringLiteral("plan-refused.pdf"));
        QVERIFY(
            PdfFixture::writeFile(file, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(1224, 1584)})));
        auto page = open(file);
        // The expected texts show that this queue refuses jobs. The server's message must reach
        // both the bar and the console unchanged.
        choose(page->printerBox(), QStringLiteral("Rejecting_Laser"));
        page->tileSwitch()->click();
        TestSupport::DiagnosticCapture console;
        QCOMPARE(
            print(*page),
            QStringLiteral("Error during printing: Destination \"Rejecting_Laser\" is not accepting jobs."));
        QVERIFY(console.contains(
            QStringLiteral("ERROR during printing: Destination \"Rejecting_Laser\" is not accepting jobs.")));
        // After the refusal, Print can be pressed again.
        QVERIFY(page->printButton()->isClickable());
    }

    // The four rows combine one sheet or tiles with no layer choice or a chosen Size M.
    void layersLineNamesTheLayersPrinted_data() {
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("one sheet, no choice") << false << false;
        QTest::newRow("one sheet, Size M") << false << true;
        QTest::newRow("tiles on, no choice") << true << false;
        QTest::newRow("tiles on, Size M") << true << true;
    }
    void layersLineNamesTheLayersPrinted() {
        QFETCH(bool, tiled);
        QFETCH(bool, chosen);
        // The pattern as the document has it (Size M and Notes off by default):
        // the screen applies the choice itself.
        const QString file = m_dir.filePath(QStringLiteral("pattern.pdf"));
        // The layered fixture's text shows which layers were drawn: ALWAYS, SIZEMTEXT and
        // NOTESTEXT are checked in what was sent.
        QVERIFY(PdfFixture::writeFile(file, LayerFixture::makeLayeredPdf(1)));
        std::optional<LayerChoice> layers;
        if (chosen)
            layers = LayerChoice::parse(QStringLiteral("Grid,Size M"));
        auto page = open(file, layers);
        choose(page->printerBox(), QStringLiteral("LaserJet_4250"));
        if (tiled)
            page->tileSwitch()->click();
        TestSupport::DiagnosticCapture console;
        QCOMPARE(print(*page), QStringLiteral("Print job sent!"));

        // The filter keeps every layers line, so comparing with a one-element list also checks
        // that the line was written only once.
        const QStringList lines =
            console.lines().filter(QRegularExpression(QStringLiteral("^Layers printed: ")));
        // No choice prints the document's default configuration, as the viewer shows it.
        QCOMPARE(lines, QStringList{chosen ? QStringLiteral("Layers printed: Grid, Size M")
                                           : QStringLiteral("Layers printed: Grid, Size S, Seam allowance")});
        if (!tiled) {
            // Written just before the job goes out with its options.
            const qsizetype options = console.lines().indexOf(QRegularExpression(
                QStringLiteral("^CUPS options: PageSize=Letter, fit-to-page=false, print-scaling=none, .*")));
            // Requiring options >= 1 makes sure a line exists before the options line, and that
            // line must be the layers line.
            QVERIFY(options >= 1);
            QCOMPARE(console.lines().value(options - 1), lines.first());
        }

        // What was sent shows the chosen layers only.
        const QString sent = tiled ? lineAfter(console, QStringLiteral("Tiled PDF path: "))
                                   : lineAfter(console, QStringLiteral("Paper PDF path: "));
        QVERIFY(QFileInfo::exists(sent));
        const QByteArray words = TestSupport::pdfText(sent).toUtf8();
        QVERIFY(words.contains("ALWAYS"));
        // The Size M text appears exactly when it was chosen. The Notes text never appears because
        // Notes is off by default and is never chosen.
        QCOMPARE(words.contains("SIZEMTEXT"), chosen);
        QVERIFY(!words.contains("NOTESTEXT"));
        if (tiled) // the copy the sheets were cut from is gone again
            QVERIFY(m_session->home().files().filter(QStringLiteral("layers_")).isEmpty());
    }
};

QTEST_MAIN(TestPrintPreviewTiles)
#include "tst_print_preview_tiles.moc"
