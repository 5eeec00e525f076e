// The single-page print screen against the private CUPS server and the
// sandbox shop: the area controls, the printer choice, the print flow with
// what CUPS recorded and what the shop logged, and a print that outlives its screen.
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "cups_test_server.h"
#include "flow_end.h"
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "navigation/navigator.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/pdf_output.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "print_hooks.h"
#include "printed_sheet.h"
#include "printing/cups_printing.h"
#include "printing/print_preview_page.h"
#include "printing/print_step.h"
#include "printing/printers.h"
#include "shop_session.h"
#include "tavrel_velquist.h"
#include "utils/number_format.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Thirty seconds, in milliseconds, used for every wait below: the page size, the printer list, the
// end of a print, the job's end on the server, the shop's log and the held print threads.
constexpr int timeout = 30000;

// An unreadable file gives an empty array, so comparing it with the spooled document fails the
// check instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

using TestSupport::choose;
using TestSupport::lineAfter;
using TestSupport::type;

// Runs each test against a fresh print screen built by open(), on one-page PDFs written into
// m_dir, with the shop session shared by all tests; cleanup() puts the printer lookup back after
// every test, so a fake printer list from one test never reaches the next.
class TestPrintPreview : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Emplaced only after the application is set up and the CUPS server is found, and reset in
    // cleanupTestCase; the print tests clear its shop journal before pressing Print so that only
    // that print's log record is counted.
    std::optional<TestSupport::ShopSession> m_session;
    // A 612 by 792 point page, which is 8.5 by 11 inches at 72 points per inch.
    QString m_letterPage;
    // A 595 by 842 point page, about 8.26 by 11.69 inches, taller than Letter paper.
    QString m_a4Page;

    // Every screen gets the document id "doc-42", which printSendsTheJob finds in the shop record.
    // A timeout only logs a warning, so the test's own checks report what went wrong.
    std::unique_ptr<PrintPreviewPage> open(const QString& file, bool waitForPage = true) {
        auto page = std::make_unique<PrintPreviewPage>(file, QStringLiteral("doc-42"));
        page->resize(1000, 700);
        page->show();
        page->activateWindow();
        if (!QTest::qWaitForWindowActive(page.get()))
            qWarning("the screen never became active");
        // With waitForPage false the caller watches loading itself; unreadablePageKeepsWaiting
        // needs this because its page size never arrives.
        if (waitForPage && !QTest::qWaitFor([&] { return !page->state()->_isLoading; }, timeout))
            qWarning("the page size never arrived");
        if (!QTest::qWaitFor([&] { return !page->state()->_isLoadingPrinters; }, timeout))
            qWarning("the printer list never arrived");
        return page;
    }

    // Writes a one-page PDF built from the recipe into the temporary folder and returns its path
    // for open().
    QString pageFile(const QString& name, const PdfFixture::PageRecipe& recipe) {
        const QString path = m_dir.filePath(name);
        PdfFixture::writeFile(path, PdfFixture::makePdf({recipe}));
        return path;
    }

    // Picks the printer by its shown name in the printer box, as a user would.
    void selectPrinter(PrintPreviewPage& page, const QString& name) { choose(page.printerBox(), name); }

private slots:
    // The application comes first, then the print hooks, then the server check, which stops the
    // whole run when the private CUPS server is missing.
    void initTestCase() {
        TestSupport::initApplication();
        installPrintHooks();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace();
        QVERIFY(m_session->ready());
        m_letterPage = pageFile(QStringLiteral("letter.pdf"), PdfFixture::PageRecipe::sized(612, 792));
        m_a4Page = pageFile(QStringLiteral("a4.pdf"), PdfFixture::PageRecipe::sized(595, 842));
    }
    // Clearing the source after each test keeps printerChoice's fake list away from later tests,
    // which expect the printers of the private server.
    void cleanup() { PrinterUtils::setSource({}); }
    void cleanupTestCase() { m_session.reset(); }

    // The A4 width, 595/72 ≈ 8.264 in, is shown as "8.26", while its height, 842/72 ≈ 11.69 in, is
    // cut to the paper's 11 in and shown as "11.00"; the Letter page fits exactly and shows "8.5"
    // and "11.0".
    void opening_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("widthText");
        QTest::addColumn<QString>("heightText");
        QTest::addColumn<double>("width");
        QTest::newRow("Letter page") << "letter.pdf"
                                     << "8.5"
                                     << "11.0" << 8.5;
        QTest::newRow("A4 page on Letter paper") << "a4.pdf"
                                                 << "8.26"
                                                 << "11.00" << 595.0 / 72;
    }
    // Opens without waiting, so the macro below does the waiting and a slow page fails this test
    // rather than only logging a warning.
    void opening() {
        QFETCH(QString, file);
        QFETCH(QString, widthText);
        QFETCH(QString, heightText);
        QFETCH(double, width);
        TestSupport::DiagnosticCapture console;
        auto page = open(m_dir.filePath(file), false);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state()->_isLoading, timeout);
        QVERIFY(!page->showsProgress());
        QCOMPARE(page->widthField()->text(), widthText);
        QCOMPARE(page->heightField()->text(), heightText);
        QCOMPARE(page->state()->_selectionWidth, width);
        QCOMPARE(page->state()->_selectionHeight, 11.0);
        // Letter paper is the starting paper for both pages, so the paper line is the same in both
        // rows.
        QCOMPARE(page->paperLine(), QStringLiteral("Width: 8.50 in Height: 11.00 in"));
        QCOMPARE(page->orientationHint(), QString());
        // The page's own size in inches, points over 72; for A4 the logged ratio is 595/842 ≈
        // 0.7067.
        const double pageW = file == "a4.pdf" ? 595.0 / 72 : 8.5;
        const double pageH = file == "a4.pdf" ? 842.0 / 72 : 11.0;
        QVERIFY(console.lines().contains(QStringLiteral("Initializing PDF preview with ratio: ") +
                                         formatNumber(pageW / pageH)));
        // The red rectangle in preview pixels: the area over the page.
        const QSize box = page->previewBoxSize();
        // The rectangle is the preview box scaled by area over page; for A4 the height share is 11
        // / 11.694 ≈ 0.94 of the box, and the width share is 1.
        QCOMPARE(page->selectionRect().size(),
                 QSize(qRound(box.width() * width / pageW), qRound(box.height() * 11.0 / pageH)));
    }

    // Feeds bytes that are not a PDF, so the page size is never read and the screen stays in its
    // loading state.
    void unreadablePageKeepsWaiting() {
        const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
        PdfFixture::writeFile(broken, "not a pdf");
        TestSupport::DiagnosticCapture console;
        auto page = open(broken, false);
        QTRY_VERIFY_WITH_TIMEOUT(console.contains(QStringLiteral("Could not read the page size of ")),
                                 timeout);
        QVERIFY(page->showsProgress());
        QVERIFY(page->state()->_isLoading);
        // The initial texts in their shortest form, bounded by the paper alone.
        QCOMPARE(page->widthField()->text(), QStringLiteral("8.5"));
        QCOMPARE(page->heightField()->text(), QStringLiteral("11.0"));
        // Typing still works while loading; 4 inches is taken because it lies inside the 8.5-inch
        // Letter paper.
        type(page->widthField(), QStringLiteral("4"));
        QCOMPARE(page->state()->_selectionWidth, 4.0); // bounded by the paper alone
    }

    // Typing: the value is clamped at once, the text stays until focus leaves or
    // Enter. One text taken and one refused, one per field: which texts are taken
    // and how a value is written back is PrintArea's table (tst_print_area).
    void typing_data() {
        // Each row types into one field only and checks the value at once and the text after focus
        // leaves.
        QTest::addColumn<bool>("widthField");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("afterLeaving");
        // 20 inches is cut to the 8.5-inch Letter width; the typed text stays until focus leaves,
        // then becomes "8.50".
        QTest::newRow("20 wide") << true << "20" << 8.5 << "8.50";
        // Letters leave the height at its 11-inch value; once focus leaves, the text is rewritten
        // as "11.00".
        QTest::newRow("letters change nothing") << false << "abc" << 11.0 << "11.00";
    }
    // The untouched field keeps its first, shortest text ("11.0" or "8.5") through the whole test.
    void typing() {
        QFETCH(bool, widthField);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(QString, afterLeaving);
        auto page = open(m_letterPage);
        QLineEdit* field = widthField ? page->widthField() : page->heightField();
        QLineEdit* other = widthField ? page->heightField() : page->widthField();
        type(field, text);
        QCOMPARE(widthField ? page->state()->_selectionWidth : page->state()->_selectionHeight, value);
        QCOMPARE(field->text(), text);
        QCOMPARE(other->text(), widthField ? QStringLiteral("11.0") : QStringLiteral("8.5"));
        // Focus leaves: only this field is rewritten.
        other->setFocus();
        // The rewrite happens when the focus change is handled by the event loop, so this polls
        // instead of comparing once.
        QTRY_COMPARE(field->text(), afterLeaving);
        QCOMPARE(other->text(), widthField ? QStringLiteral("11.0") : QStringLiteral("8.5"));
    }

    // Opened over a screen by its hook; leaving returns to it, by the close
    // button or the back action, and says so on the console each time.
    void leaving_data() {
        // Both rows must go back to the screen beneath and log the same single line.
        QTest::addColumn<bool>("backAction");
        QTest::newRow("close button") << false;
        QTest::newRow("back action") << true;
    }
    // A blank widget pushed onto the navigator stands as the screen beneath, and the print screen
    // is opened over it through the hook.
    void leaving() {
        QFETCH(bool, backAction);
        TavrelVelquist root;
        root.resize(1200, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        Navigator* navigator = root.navigator();
        navigator->push(new QWidget);
        QWidget* beneath = navigator->currentScreen();
        // The hook is a callable; if it is not set, this check fails before the call below.
        QVERIFY(openPrintPreview);
        openPrintPreview(beneath, m_letterPage, QStringLiteral("doc-42"), std::nullopt);
        QPointer<PrintPreviewPage> page = qobject_cast<PrintPreviewPage*>(navigator->currentScreen());
        QVERIFY(page);
        // Let the page settle first: its preview writes a line each time it is laid out.
        QTRY_VERIFY(!page->state()->_isLoading);
        // Flushes pending layout events so their preview lines are written before the capture
        // starts.
        QCoreApplication::processEvents();
        TestSupport::DiagnosticCapture console;
        if (backAction) {
            page->widthField()->setFocus();
            QTest::keyClick(page->widthField(), Qt::Key_Escape);
        } else {
            page->closeButton()->click();
        }
        QCOMPARE(navigator->currentScreen(), beneath);
        // A layout pass still under way on a busy machine may add its preview line; leaving adds only this
        // one.
        QStringList lines = console.lines();
        // Drops only preview lines from a late layout pass; any other extra line still fails the
        // comparison.
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Preview box ")); });
        QCOMPARE(lines, QStringList{QStringLiteral("Tasto back intercettato!")});
        // The screen is gone from the navigator at once, but it is deleted later, which the
        // guarded pointer sees as null.
        QTRY_VERIFY(!page);
    }

    // Enter writes the value back with two decimals, "7.5" becoming "7.50", and moves focus out of
    // the field.
    void enterRewritesAndMovesOn() {
        auto page = open(m_letterPage);
        type(page->widthField(), QStringLiteral("7.5"));
        QTest::keyClick(page->widthField(), Qt::Key_Return);
        QCOMPARE(page->widthField()->text(), QStringLiteral("7.50"));
        QVERIFY(!page->widthField()->hasFocus());
    }

    // Landscape turns the paper to 11 by 8.5 inches, so the 11-inch height is cut to 8.5 while the
    // width stays 8.5.
    void paperAndOrientation() {
        auto page = open(m_letterPage);
        choose(page->orientationBox(), QStringLiteral("Landscape"));
        QCOMPARE(page->paperLine(), QStringLiteral("Width: 11.00 in Height: 8.50 in"));
        QCOMPARE(page->state()->_selectionWidth, 8.5);
        QCOMPARE(page->state()->_selectionHeight, 8.5);
        // The clamp rewrote both texts.
        QCOMPARE(page->widthField()->text(), QStringLiteral("8.50"));
        QCOMPARE(page->heightField()->text(), QStringLiteral("8.50"));
        QCOMPARE(page->orientationHint(), QString());
        type(page->widthField(), QStringLiteral("6"));
        type(page->heightField(), QStringLiteral("8"));
        // In landscape a 6 by 8 selection is taller than wide, so the hint points to Portrait; in
        // portrait, 8 by 6 points to Landscape.
        QCOMPARE(page->orientationHint(), QStringLiteral("Your selection would fit better in Portrait."));
        choose(page->orientationBox(), QStringLiteral("Portrait"));
        QCOMPARE(page->orientationHint(), QString());
        type(page->widthField(), QStringLiteral("8"));
        type(page->heightField(), QStringLiteral("6"));
        QCOMPARE(page->orientationHint(), QStringLiteral("Your selection would fit better in Landscape."));
        // Changing to A4, 8.27 inches wide, keeps the 8-inch width because it still fits.
        choose(page->paperBox(), QStringLiteral("A4"));
        QCOMPARE(page->state()->_paperSize, QStringLiteral("A4"));
        QCOMPARE(page->paperLine(), QStringLiteral("Width: 8.27 in Height: 11.69 in"));
        QCOMPARE(page->state()->_selectionWidth, 8.0);
    }

    // Dragging past the right edge cuts the width to the page's 8.5 inches; dragging far up and
    // left stops at 3.5 by 5.0 inches instead of shrinking further.
    void dragging_data() {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("widthText");
        QTest::newRow("beyond the page's right edge") << QPoint(2000, 0) << 8.5 << 11.0 << "8.50";
        QTest::newRow("far up-left") << QPoint(-3000, -3000) << 3.5 << 5.0 << "3.50";
    }
    // Presses at (9, 9) inside the handle and builds the move event by hand, so it carries the
    // held left button in its button state.
    void dragging() {
        QFETCH(QPoint, by);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, widthText);
        auto page = open(m_letterPage);
        QWidget* handle = page->selectionHandle();
        QVERIFY(handle->isVisible());
        QCOMPARE(handle->cursor().shape(), Qt::SizeFDiagCursor);
        const QPoint start(9, 9);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + by), handle->mapToGlobal(QPointF(start + by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + by);
        QCOMPARE(page->state()->_selectionWidth, width);
        QCOMPARE(page->state()->_selectionHeight, height);
        QCOMPARE(page->widthField()->text(), widthText);
        // The height text is written back with two decimals, just like the width.
        QCOMPARE(page->heightField()->text(), PrintArea::twoDecimals(height));
    }

    // The service order differs from the offered order: PDF printers are dropped and physical
    // printers come before the fax, and the first one offered is selected.
    void printerChoice_data() {
        QTest::addColumn<QStringList>("service");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("physical first, PDF removed")
            << QStringList{"Office PDF", "LaserJet", "Team Fax", "Inkjet"}
            << QStringList{"LaserJet", "Inkjet", "Team Fax"} << "LaserJet";
        // With nothing left to offer, nothing is selected and Print stays disabled.
        QTest::newRow("only PDF printers")
            << QStringList{"Office PDF", "Document Writer"} << QStringList{} << "";
        // No printer at all is the printer list's table (tst_printer_list).
    }
    void printerChoice() {
        QFETCH(QStringList, service);
        QFETCH(QStringList, offered);
        QFETCH(QString, selected);
        // The list is captured by value, so the lookup still works after this data row's locals
        // are gone.
        PrinterUtils::setSource([service] {
            PrinterList list;
            for (const QString& name : service)
                list.append(Printer{name});
            return list;
        });
        TestSupport::DiagnosticCapture console;
        auto page = open(m_letterPage);
        QStringList shown;
        for (int i = 0; i < page->printerBox()->count(); ++i)
            shown << page->printerBox()->itemText(i);
        QCOMPARE(shown, offered);
        QCOMPARE(page->printerBox()->currentText(), selected);
        // Print is enabled only while a printer is selected.
        QCOMPARE(page->printButton()->buttonEnabled(), !selected.isEmpty());
        QVERIFY(!page->state()->_isLoadingPrinters);
        QVERIFY(!console.contains(QStringLiteral("Error fetching printers")));
    }

    // Quality and copies never reach the job unless copies is above 1.
    void printSendsTheJob_data() {
        // " +3 " is taken as 3 despite the spaces and plus sign, and "x" leaves copies at 1; the
        // SuperB row checks that the chosen paper still reaches the job as its PageSize.
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("copiesText");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("high");
        QTest::newRow("Letter, one copy") << "Letter"
                                          << "1" << 1 << false;
        QTest::newRow("three copies, High quality") << "Letter"
                                                    << " +3 " << 3 << true;
        QTest::newRow("not a number keeps 1") << "SuperB"
                                              << "x" << 1 << false;
    }
    // Press Print, watch the button while the job runs, then check the job the server recorded,
    // the bytes it spooled, the options line on the console and the shop's log record.
    void printSendsTheJob() {
        QFETCH(QString, paper);
        QFETCH(QString, copiesText);
        QFETCH(int, copies);
        QFETCH(bool, high);
        auto page = open(m_letterPage);
        selectPrinter(*page, QStringLiteral("LaserJet_4250"));
        choose(page->paperBox(), paper);
        if (high)
            choose(page->qualityBox(), QStringLiteral("High"));
        type(page->copiesField(), copiesText);
        QCOMPARE(page->copiesField()->text(), copiesText);
        QCOMPARE(page->state()->_copies, copies);
        m_session->shop().clearJournal();
        TestSupport::DiagnosticCapture console;
        QVERIFY(page->printButton()->isClickable());
        page->printButton()->click();
        // The printing flag is set by the click itself, before any event processing.
        QVERIFY(page->state()->_isPrinting);
        QCOMPARE(page->printButton()->label(), QStringLiteral("Printing..."));
        QVERIFY(!page->printButton()->isClickable());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state()->_isPrinting, timeout);
        QCOMPARE(MessageBar::current(page.get())->text(), QStringLiteral("Print job sent!"));
        QVERIFY(page->printButton()->isClickable());
        QCOMPARE(page->printButton()->label(), QStringLiteral("Print"));

        // The job id is read from the captured console lines; the refused-job test expects 0 when
        // no job was accepted.
        const int id = CupsTestServer::acceptedJobId(console.lines());
        QVERIFY2(id > 0, qPrintable(console.lines().join('\n')));
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->title, QStringLiteral("Tavrel Velquist"));
        QCOMPARE(job->value(QStringLiteral("PageSize")), paper);
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        // The server records copies only above 1; a single copy leaves the job without them.
        QCOMPARE(job->copies, copies > 1 ? std::optional<int>(copies) : std::nullopt);
        const QString paperPath = lineAfter(console, QStringLiteral("Paper PDF path: "));
        QVERIFY(QFileInfo(paperPath).fileName().startsWith(QStringLiteral("paper_")));
        QVERIFY(QFileInfo::exists(lineAfter(console, QStringLiteral("Cropped PDF path: "))));
        // The spooled bytes must equal the paper_ file named on the console, so that file is
        // exactly what was sent.
        QCOMPARE(CupsTestServer::spooledDocument(id), std::optional<QByteArray>(readAll(paperPath)));
        // Every option that could change the print, then the copies.
        QVERIFY(console.contains(QStringLiteral("CUPS options: ") +
                                 CupsPrinting::optionsText(CupsPrinting::trueSizeOptions(paper)) +
                                 (copies > 1 ? QStringLiteral(", copies=%1").arg(copies) : QString())));

        // The shop got one PRINT_SINGLE record, its details in order.
        const QList<SandboxClient::JournalEntry> posts = m_session->shop().journalFor("/wp-json/api/logs");
        QCOMPARE(posts.size(), 1);
        // Ordered parsing keeps the keys in arrival order, so comparing dumps also checks their
        // order; quality is not among them, so the High row logs the same details.
        const nlohmann::ordered_json record = nlohmann::ordered_json::parse(posts.first().body.toStdString());
        QCOMPARE(record.at("action").get<std::string>(), std::string("PRINT_SINGLE"));
        QCOMPARE(record.at("document_id").get<std::string>(), std::string("doc-42"));
        nlohmann::ordered_json details;
        details["printer"] = "LaserJet_4250";
        details["paper_size"] = paper.toStdString();
        details["width"] = 8.5;
        details["height"] = 11.0;
        details["landscape"] = false;
        details["copies"] = copies;
        QCOMPARE(record.at("details").dump(), details.dump());
    }

    // One queue refuses every job; the other lacks the chosen paper. Each gives a different text
    // from CUPS.
    void refusedJobReportsCupsText_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("text");
        QTest::newRow("rejecting queue") << "Rejecting_Laser"
                                         << "Letter"
                                         << "Destination \"Rejecting_Laser\" is not accepting jobs.";
        QTest::newRow("paper the printer lacks")
            << "Filtered_Laser"
            << "Tabloid"
            << "The printer Filtered_Laser does not offer Tabloid paper.";
    }
    // A refused job shows the CUPS text on the bar and the console, logs a stack trace, enables
    // Print again, and posts nothing to the shop's log.
    void refusedJobReportsCupsText() {
        QFETCH(QString, printer);
        QFETCH(QString, paper);
        QFETCH(QString, text);
        auto page = open(m_letterPage);
        selectPrinter(*page, printer);
        choose(page->paperBox(), paper);
        m_session->shop().clearJournal();
        TestSupport::DiagnosticCapture console;
        page->printButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state()->_isPrinting, timeout);
        QCOMPARE(MessageBar::current(page.get())->text(), QStringLiteral("Error during printing: ") + text);
        QCOMPARE(lineAfter(console, QStringLiteral("ERROR during printing: ")), text);
        QVERIFY(console.contains(QStringLiteral("StackTrace: ")));
        QVERIFY(page->printButton()->isClickable());
        QCOMPARE(CupsTestServer::acceptedJobId(console.lines()), 0);
        QVERIFY(m_session->shop().journalFor("/wp-json/api/logs").isEmpty());
    }

    // Both values are refused before any print work starts.
    void copiesBelowOne_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-2";
    }
    void copiesBelowOne() {
        QFETCH(QString, text);
        auto page = open(m_letterPage);
        selectPrinter(*page, QStringLiteral("LaserJet_4250"));
        type(page->copiesField(), text);
        TestSupport::DiagnosticCapture console;
        page->printButton()->click();
        QCOMPARE(MessageBar::current(page.get())->text(), QStringLiteral("Please enter at least 1 copy."));
        QVERIFY(!page->state()->_isPrinting);
        QVERIFY(page->printButton()->isClickable());
        // No console line at all shows that the refusal happens before any job is built or sent.
        QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join('\n')));
    }

    // Values are taken when Print is pressed; closing the screen does not stop the job.
    void closedRightAfterPrint() {
        // The job must carry the 8 by 6 portrait Letter area chosen before the press, not the
        // Landscape and A4 chosen after it.
        auto page = open(m_letterPage);
        selectPrinter(*page, QStringLiteral("LaserJet_4250"));
        type(page->widthField(), QStringLiteral("8"));
        type(page->heightField(), QStringLiteral("6"));
        m_session->shop().clearJournal();
        TestSupport::DiagnosticCapture console;
        page->printButton()->click();
        // Changes after the press belong to the next job.
        choose(page->orientationBox(), QStringLiteral("Landscape"));
        choose(page->paperBox(), QStringLiteral("A4"));
        QPointer<PrintPreviewPage> watch(page.get());
        page->closeButton()->click();
        QVERIFY(console.contains(QStringLiteral("Tasto back intercettato!")));
        // The screen deletes itself, so the unique pointer lets go of it to avoid a second delete;
        // the guarded pointer watches for that deletion.
        page.release(); // the screen deletes itself on leaving
        QTRY_VERIFY_WITH_TIMEOUT(!watch, timeout);
        // The shop's record arrives after the screen is gone, which shows the print flow outlives
        // its screen.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->shop().journalFor("/wp-json/api/logs").size() == 1, timeout);
        const int id = CupsTestServer::acceptedJobId(console.lines());
        QVERIFY(id > 0);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->value(QStringLiteral("PageSize")), QStringLiteral("Letter"));
        const QString paperPath = lineAfter(console, QStringLiteral("Paper PDF path: "));
        QCOMPARE(CupsTestServer::spooledDocument(id), std::optional<QByteArray>(readAll(paperPath)));
        const nlohmann::json record = nlohmann::json::parse(
            m_session->shop().journalFor("/wp-json/api/logs").first().body.toStdString());
        QCOMPARE(record.at("details").at("landscape").get<bool>(), false);
        QCOMPARE(record.at("details").at("paper_size").get<std::string>(), std::string("Letter"));
        QCOMPARE(record.at("details").at("width").get<double>(), 8.0);
        QCOMPARE(record.at("details").at("height").get<double>(), 6.0);
        QVERIFY(!console.contains(QStringLiteral("ERROR during printing")));
    }

    // Print on page 3, close, and Current Page on page 7 rewrites the viewer's
    // one-page file while the job is still waiting to be built: the printer
    // receives page 3.
    void printTakesThePageShownWhenPressed() {
        // The file the screen shows; rewriting it stands for Current Page moving the viewer to
        // page 7.
        const QString file = m_dir.filePath(QStringLiteral("preview_page_temp.pdf"));
        // Pages 3 and 7 tell apart by where their mark lies.
        const PdfFixture::LMarkPage page3{612, 792, 0, 72, 72}, page7{612, 792, 0, 300, 400};
        QVERIFY(PdfFixture::writeFile(file, PdfFixture::makeLMarkDocument({page3})));
        auto page = open(file);
        selectPrinter(*page, QStringLiteral("LaserJet_4250"));

        // Hold the print threads, where the job's PDF work waits its turn.
        TestSupport::HeldPool held(PrintStep::pool(), std::chrono::milliseconds(timeout));
        // Without the hold, the job could read the file before the rewrite and the test would
        // prove nothing.
        QVERIFY(held.isHeld());
        m_session->shop().clearJournal();
        TestSupport::DiagnosticCapture console;
        page->printButton()->click();
        QPointer<PrintPreviewPage> watch(page.get());
        page->closeButton()->click();
        page.release(); // the screen deletes itself on leaving
        QTRY_VERIFY_WITH_TIMEOUT(!watch, timeout);
        QVERIFY(PdfFixture::writeFile(file, PdfFixture::makeLMarkDocument({page7})));
        // Released only after the screen is deleted and the file holds page 7, so any read of the
        // file from here on gives page 7.
        held.release();

        // The accepted id appears on the console only once the held work has resumed and the job
        // has reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(CupsTestServer::acceptedJobId(console.lines()) > 0, timeout);
        const std::optional<QByteArray> sent =
            CupsTestServer::spooledDocument(CupsTestServer::acceptedJobId(console.lines()));
        QVERIFY(sent);
        // Page 3's mark, at true size where page 3 has it (page 7's lies elsewhere).
        const PdfFixture::LMarkReading mark =
            PdfFixture::readLMark(*sent, 1, {PdfFixture::LMarkTurn::Upright, QPointF(page3.left, page3.top)});
        QVERIFY2(mark.problem.isEmpty(), qPrintable(QStringLiteral("not page 3: ") + mark.problem));
        // The flow ends with the shop's log of the print.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->shop().journalFor("/wp-json/api/logs").size() == 1, timeout);
    }
};

// QTEST_MAIN provides main(), creates the application object and runs the private slots in order,
// initTestCase first and cleanupTestCase last.
QTEST_MAIN(TestPrintPreview)
#include "tst_print_preview.moc"
