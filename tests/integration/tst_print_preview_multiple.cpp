// The page-range print screen, opened through its navigation hook over a real
// root view, against the private CUPS server and a shop of its own.
#include "await.h"
#include "components/app_text_field.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h"
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "console_lines.h"
#include "cups_test_server.h"
#include "documents_folder.h"
#include "flow_end.h"
#include "library/document_download.h"
#include "library/path_utils.h"
#include "mark_document.h"
#include "navigation/window_service.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "print_hooks.h"
#include "printing/calibration_store.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_step.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "sample_page_measure.h"
#include "sample_sign_in.h"
#include "screen_harness.h"
#include "services/api_service.h"
#include "shop_session.h"
#include "test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Builds page sizes whose width tells the page apart: page n is (300 + n) x 400 pt. Page 7 is 307
// pt wide, so a preview's first-page width shows which page it starts on.
QList<QSizeF> numberedPages(int count) {
    QList<QSizeF> sizes;
    for (int n = 1; n <= count; ++n)
        sizes.append(QSizeF(300 + n, 400));
    return sizes;
}

// Lists only the generated selected_pages_* files in the documents folder. cleanup expects this
// list to be empty, so no test may leave one behind.
QStringList selectedPagesFiles() {
    return QDir(appDocumentsDirectory(IfUnavailable::ReturnPath))
        .entryList({QStringLiteral("selected_pages_*")}, QDir::Files);
}

// Chooses an entry of a drop-down as the user does, once it is offered (the
// printer list arrives from its own thread).
void choose(QComboBox* box, const QString& text) {
    // Polls until the entry is offered and reports the missing text on timeout. The index is
    // looked up again once the wait is over.
    QTRY_VERIFY2(box->findText(text) >= 0, qPrintable(text));
    const int index = box->findText(text);
    // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction. The
    // signal is emitted here by hand so the screen reacts as it does to a real choice.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Replaces the field's text by typing, one key at a time, as a user does.
void retype(AppTextField* field, const QString& text) {
    // Clearing with select-all and Backspace leaves the field empty for a moment, and the screen
    // sees that as a value of null. keyClicks then types each character, so "12" reaches the
    // screen as "1" and then "12"; typingIntoTheFields relies on those intermediate values.
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(field->lineEdit(), text);
}

} // namespace

// Each test opens the screen over a root view made fresh in init, while the temporary folder, the
// 120-page fixture and the shop session last for the whole run.
class TestPrintPreviewMultiple : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the 120-page fixture from numberedPages, written once in initTestCase and shared by
    // most tests.
    QString m_source120;
    // Held in an optional so it can be built in initTestCase, after the application exists, and
    // reset in cleanupTestCase.
    std::optional<TestSupport::ShopSession> m_session;
    // Owned by the test. It is created by init at /login and destroyed first in cleanup, which
    // closes any screen still open.
    std::unique_ptr<TavrelVelquist> m_root;

    // Navigates from whatever screen is current, then reads the new current screen back. A failed
    // navigation therefore returns null, and every caller must check for that.
    PrintPreviewMultiplePage* open(const QString& file, int page) {
        Navigator* navigator = m_root->navigator();
        openPrintPreviewMultiple(navigator->currentScreen(), file, QStringLiteral("doc-9"), page,
                                 std::nullopt);
        // qobject_cast gives null if the current screen is of another type. In that case the
        // printer wait below is skipped.
        auto* screen = qobject_cast<PrintPreviewMultiplePage*>(navigator->currentScreen());
        // The printer list is asked off the window's thread.
        if (screen && !QTest::qWaitFor([screen] { return !screen->state()->isLoadingPrinters(); }, 20000))
            qWarning("the printer list never arrived");
        return screen;
    }
    static bool waitShowing(PrintPreviewMultiplePage* page) {
        // Returns false after 20 s without the "showing" state, so callers wrap it in QVERIFY
        // instead of hanging.
        return QTest::qWaitFor([page] { return page->previewState() == QLatin1String("showing"); }, 20000);
    }
    QString messageShown() const {
        MessageBar* bar = MessageBar::current(m_root.get());
        // An empty string means no message bar is current on the root, so comparisons against
        // expected text fail cleanly.
        return bar ? bar->text() : QString();
    }
    // The shop's own document, downloaded as the application does (into a
    // documents folder of its own), kept for the rest of the program; empty
    // when any step fails.
    QString shopDocument(const QString& id) {
        // The download is cached in the test's temporary folder by id. A second row naming the
        // same document reuses the file and does not sign in again.
        const QString path = m_dir.filePath(QStringLiteral("shop-%1.pdf").arg(id));
        if (QFile::exists(path))
            return path;
        // The temporary home lasts only for this call, so the sign-in and download do not touch
        // the home the tests run under.
        TestSupport::TemporaryHome home;
        try {
            TestSupport::signInSample();
        } catch (const std::exception& error) {
            qWarning("%s", error.what());
            return QString();
        }
        // The first document with a matching id is downloaded and copied. No match, or a failed
        // copy, returns the empty string that the caller checks.
        for (const Document& document : TestSupport::await(ApiService::getDocuments()))
            if (document.id == id) {
                const QString downloaded = TestSupport::await(
                    DocumentDownload::run(document, std::make_shared<DocumentDownload::Observer>()));
                return QFile::copy(downloaded, path) ? path : QString();
            }
        return QString();
    }
    // Closes the screen with its close button; true once its file work is done.
    bool closeScreen(PrintPreviewMultiplePage* page) {
        // The QPointer becomes null when the screen's state object is destroyed. That deletion,
        // within 30 s, is what this helper treats as the end of the screen's file work.
        QPointer<PageRangePrint> state = page->state();
        page->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
        return QTest::qWaitFor([&] { return state.isNull(); }, 30000);
    }

private slots:
    void initTestCase() {
        // The application must exist before anything else. The CUPS check then stops the whole
        // suite at once if the private server is down.
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace(TestSupport::ShopSession::Options{.home = false, .signIn = false});
        m_source120 = m_dir.filePath(QStringLiteral("hundred-twenty.pdf"));
        // The 120-page fixture is written once here and not per test, because only its path is
        // shared and nothing writes to it afterwards.
        QVERIFY(PdfFixture::writeFile(m_source120, PdfFixture::makeSizedDocument(numberedPages(120))));
        installPrintHooks();
    }
    // The shop session is torn down at the end of the run, after all tests have used it.
    void cleanupTestCase() { m_session.reset(); }
    void init() {
        // The printer source is set to an empty value both before and after each test. A source
        // set by one test, as printMessages does for no printers, therefore never reaches the
        // next.
        PrinterUtils::setSource({});
        // Starting at /login gives a navigator depth of 1, so the print screen opened by a test
        // sits at depth 2.
        m_root = TestSupport::showRootAt(QStringLiteral("/login"));
    }
    void cleanup() {
        // The root is destroyed before waiting, so that every screen closes and its generation can
        // finish and remove its file.
        m_root.reset();
        PrinterUtils::setSource({});
        // A generation that ends after its screen closed deletes its file: on
        // a loaded machine that can be seconds after the close.
        QVERIFY(TestSupport::waitForPool(PrintStep::pool()));
        // Polls until no selected_pages_* file remains, catching any file a closed screen left
        // behind.
        QTRY_COMPARE(selectedPagesFiles(), QStringList());
    }

    void opensOnTheViewersPage_data() {
        QTest::addColumn<int>("initialPage");
        QTest::addColumn<int>("expected");
        QTest::newRow("page 7") << 7 << 7;
        // A starting page of 0 is expected to open on page 1.
        QTest::newRow("page 0") << 0 << 1;
    }
    void opensOnTheViewersPage() {
        QFETCH(int, initialPage);
        QFETCH(int, expected);
        // Console capture starts before opening, so the first two lines come from the opening
        // itself. The generation is announced before the screen is built with no file yet.
        TestSupport::ConsoleLines console;
        PrintPreviewMultiplePage* page = open(m_source120, initialPage);
        QVERIFY(page);
        // The first drawing starts the generation of the starting page before it is written.
        QCOMPARE(console.lines().mid(0, 2),
                 (QStringList{QStringLiteral("Updating preview for pages %1 to %1").arg(expected),
                              "Building PrintPreviewMultiplePage with __tempSelectedPagesFile = null"}));
        QCOMPARE(page->fromField()->text(), QString::number(expected));
        QCOMPARE(page->toField()->text(), QString::number(expected));
        // Letter is the default paper, and the drop-down offers exactly these five papers in this
        // order.
        QCOMPARE(page->paperDropdown()->currentText(), QStringLiteral("Letter"));
        QStringList papers;
        for (int i = 0; i < page->paperDropdown()->count(); ++i)
            papers << page->paperDropdown()->itemText(i);
        QCOMPARE(papers, (QStringList{"A4", "Letter", "Legal", "Tabloid", "SuperB"}));
        // Every printer of the list, PDF printers too, the first one chosen.
        const PrinterList printers = PrinterUtils::getPrinters();
        // At least two queues are needed for the test to mean anything. The drop-down must match
        // the list's size and pick its first entry.
        QVERIFY(printers.size() >= 2);
        // The drop-down is drawn from the list once it has arrived.
        QTRY_COMPARE(page->printerDropdown()->count(), printers.size());
        QCOMPARE(page->printerDropdown()->currentText(), printers.first().name);
        QVERIFY(page->printerDropdown()->findText(QStringLiteral("Office_PDF")) >= 0);

        QVERIFY(waitShowing(page));
        // Only the starting page is generated: one page, 300 + expected pt wide. For "page 0" that
        // is 301.
        QCOMPARE(page->previewDocument()->pageCount(), 1);
        QCOMPARE(qRound(page->previewDocument()->pagePointSize(0).width()), 300 + expected);
        QVERIFY(page->_hasJumpedToStart);
        QVERIFY(console.contains("Building PrintPreviewMultiplePage with __tempSelectedPagesFile = " +
                                 page->_tempSelectedPagesFile()));
        // The page count is read separately and can arrive after the preview, hence the polling.
        QTRY_COMPARE(page->_docPageCount(), 120);
    }

    // The fields keep what was typed; the preview follows the valid ranges.
    void typingIntoTheFields() {
        PrintPreviewMultiplePage* page = open(m_source120, 7);
        QVERIFY(waitShowing(page));
        QTRY_COMPARE(page->_docPageCount(), 120);
        // Console capture starts after the preview is shown, so only lines caused by the typing
        // are seen.
        TestSupport::ConsoleLines console;
        retype(page->fromField(), QStringLiteral("5"));
        retype(page->toField(), QStringLiteral("12"));
        QTRY_VERIFY(!page->_isGeneratingPreview());
        QVERIFY(waitShowing(page));
        // Trace: clearing "from" gives null and typing gives 5. Clearing "to" gives null, then "1"
        // makes the range 5..1, which is rejected. Then "12" makes 5..12 valid, and only that
        // range is previewed.
        const QStringList expected{"From page changed to null vs doc page count 120",
                                   "From page changed to 5 vs doc page count 120",
                                   "To page changed to null",
                                   "To page changed to 1",
                                   "Invalid page range: from 5 to 1",
                                   "To page changed to 12",
                                   "Updating preview for pages 5 to 12"};
        for (const QString& line : expected)
            QVERIFY2(console.contains(line), qPrintable(line + "\n" + console.lines().join('\n')));
        // The range 5..12 holds 12 - 5 + 1 = 8 pages, and its first page is page 5, 300 + 5 = 305
        // pt wide.
        QCOMPARE(page->previewDocument()->pageCount(), 8);
        QCOMPARE(qRound(page->previewDocument()->pagePointSize(0).width()), 305);

        // Text that is not a number stays in the field but leaves the from page at 5. The value
        // 121, beyond the 120 pages, likewise leaves the to page at 12, and the preview stays at 8
        // pages.
        retype(page->fromField(), QStringLiteral("abc"));
        QCOMPARE(page->fromField()->text(), QStringLiteral("abc"));
        QCOMPARE(page->_fromPage(), 5);
        retype(page->toField(), QStringLiteral("121"));
        QCOMPARE(page->toField()->text(), QStringLiteral("121"));
        QCOMPARE(page->_toPage(), 12);
        QCOMPARE(page->previewDocument()->pageCount(), 8);
    }

    void printMessages_data() {
        QTest::addColumn<bool>("noPrinters");
        QTest::addColumn<QStringList>("messages");
        // With no printer the only message is the prompt. With a printer, two messages are
        // expected in this order.
        QTest::newRow("no printer") << true << QStringList{"Please select a printer."};
        QTest::newRow("job sent") << false
                                  << QStringList{"Sending to printer: LaserJet_4250...", "Print job sent!"};
    }
    void printMessages() {
        QFETCH(bool, noPrinters);
        QFETCH(QStringList, messages);
        // The empty source is set before opening, so the screen loads no printers and its
        // drop-down shows only the placeholder.
        if (noPrinters)
            PrinterUtils::setSource([] { return PrinterList{}; });
        PrintPreviewMultiplePage* page = open(m_source120, 2);
        QVERIFY(waitShowing(page));
        if (noPrinters) {
            QCOMPARE(page->printerDropdown()->count(), 0);
            QCOMPARE(page->printerDropdown()->placeholderText(), QStringLiteral("Select printer"));
        } else {
            // The print server's queues are read off the UI thread and may come after the page.
            QTRY_VERIFY_WITH_TIMEOUT(page->printerDropdown()->findText(QStringLiteral("LaserJet_4250")) >= 0,
                                     10000);
            const int index = page->printerDropdown()->findText(QStringLiteral("LaserJet_4250"));
            page->printerDropdown()->setCurrentIndex(index);
            // The index is found again after the wait, and activated is emitted by hand as in
            // choose.
            emit page->printerDropdown()->activated(index);
        }
        QStringList shown;
        // The listener is connected before the click so the first message is not missed. It is
        // disconnected before returning, because the lambda holds a reference to the local list.
        QMetaObject::Connection watch = connect(page->state(), &PageRangePrint::message, this,
                                                [&](const QString& text) { shown << text; });
        QTest::mouseClick(page->printButton(), Qt::LeftButton);
        // The whole list is compared, so an extra, missing or reordered message fails. The message
        // bar must also show the last message.
        QTRY_COMPARE_WITH_TIMEOUT(shown, messages, 20000);
        QCOMPARE(messageShown(), messages.last());
        disconnect(watch);
    }

    // The current document goes with the screen; the document's own file stays.
    void closingDeletesTheSelectedPages() {
        PrintPreviewMultiplePage* page = open(m_source120, 30);
        QVERIFY(waitShowing(page));
        const QString file = page->_tempSelectedPagesFile();
        // The generated file sits in the documents folder under the selected_pages_ prefix that
        // selectedPagesFiles and cleanup look for.
        QVERIFY(file.startsWith(appDocumentsDirectory(IfUnavailable::ReturnPath) + "/selected_pages_"));
        QVERIFY(QFile::exists(file));
        // Depth 2 is the login screen plus this one. Closing must return to depth 1, remove the
        // generated file and keep the source document.
        QCOMPARE(m_root->navigator()->depth(), 2);
        QVERIFY(closeScreen(page));
        QCOMPARE(m_root->navigator()->depth(), 1);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(selectedPagesFiles(), QStringList());
        QVERIFY(QFile::exists(m_source120));
    }

    void paperChangeShowsOversizeWithoutRegenerating() {
        // Page 1 is A4 (595.28 x 841.89 pt). It is narrower than Letter's 612 pt but taller than
        // its 792 pt, so the default Letter paper cuts its edges.
        const QString source = m_dir.filePath(QStringLiteral("a4.pdf"));
        QVERIFY(PdfFixture::writeFile(
            source, PdfFixture::makeSizedDocument({QSizeF(595.28, 841.89), QSizeF(612, 792)})));
        PrintPreviewMultiplePage* page = open(source, 1);
        QVERIFY(waitShowing(page));
        QTRY_COMPARE(page->_docPageCount(), 2);
        QTRY_VERIFY(page->oversizeLine()->isVisible());
        QCOMPARE(page->oversizeLine()->text(),
                 "Page 1 is larger than Letter: its edges will be cut. " + PageRangePrint::severalSheetsHint);
        const QString file = page->_tempSelectedPagesFile();
        TestSupport::ConsoleLines console;
        // Only the paper changes here; the range stays at page 1.
        choose(page->paperDropdown(), QStringLiteral("A4"));
        QCOMPARE(page->_paperSize(), QStringLiteral("A4"));
        QTRY_VERIFY(!page->oversizeLine()->isVisible());
        // A new document, had the paper started one, would be written by now.
        QVERIFY(TestSupport::waitForPool(PrintStep::pool()));
        QCOMPARE(page->_tempSelectedPagesFile(), file);
        QVERIFY(console.matching(QStringLiteral("Generating PDF")).isEmpty());
    }

    // A page larger than every paper prints blank from here, whatever the paper:
    // the note says so and where it can be printed whole.
    void pageLargerThanEveryPaperPointsToSeveralSheets() {
        const QString source = m_dir.filePath(QStringLiteral("beyond-superb.pdf"));
        // Page 2 is 1008 x 1440 pt, that is 14 x 20 in at 72 pt per inch. It exceeds SuperB's 13 x
        // 19 in (936 x 1368 pt), the largest paper offered.
        QVERIFY(PdfFixture::writeFile(source,
                                      PdfFixture::makeSizedDocument({QSizeF(612, 792), QSizeF(1008, 1440)})));
        PrintPreviewMultiplePage* page = open(source, 1);
        QVERIFY(waitShowing(page));
        QTRY_COMPARE(page->_docPageCount(), 2);
        // Widening the range to 1..2 brings page 2 into the preview, so the note names it.
        retype(page->toField(), QStringLiteral("2"));
        QTRY_VERIFY(page->oversizeLine()->isVisible());
        const QString blank =
            "Page 2 is larger than SuperB (13 x 19 inches): it is printed as a blank page. " +
            PageRangePrint::severalSheetsHint;
        QCOMPARE(page->oversizeLine()->text(), blank);
        choose(page->paperDropdown(), QStringLiteral("Tabloid"));
        QCOMPARE(page->_paperSize(), QStringLiteral("Tabloid"));
        // After any work from the paper change has ended, the note is unchanged. It still names
        // SuperB even though Tabloid is chosen.
        QVERIFY(TestSupport::waitForPool(PrintStep::pool()));
        QVERIFY(page->oversizeLine()->isVisible());
        QCOMPARE(page->oversizeLine()->text(), blank);
    }

    // Pages of a paper the screen offers print whole, at true size, upright,
    // through the page-range flow: the shop's own Legal document on Legal
    // through the queue that runs CUPS's filter chain, the Tabloid page of its
    // mixed sizes on Tabloid (a paper that queue lacks: a raw queue). A page
    // larger than every paper still prints blank, at its own size.
    void pagesPrintWithTheirContent_data() {
        // An empty id makes the test write its own two-page file: Letter, then the row's page
        // size.
        QTest::addColumn<QString>("document"); // the shop's id; empty: a 14 x 20 in page of our own
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QSizeF>("page"); // pt
        QTest::addColumn<bool>("blank");
        // 612 x 1008 pt is 8.5 x 14 in, Legal, and 792 x 1224 pt is 11 x 17 in, Tabloid. Each
        // row's page matches its paper, except the last, which fits no paper.
        QTest::newRow("Garment Templates on Legal, pages 2 to 3, on Legal")
            << "legal-templates" << 2 << 3 << "Legal"
            << "Filtered_Laser" << QSizeF(612, 1008) << false;
        QTest::newRow("the Tabloid page of Mixed Paper Sizes on Tabloid")
            << "mixed-sizes" << 4 << 4 << "Tabloid"
            << "LaserJet_4250" << QSizeF(792, 1224) << false;
        QTest::newRow("a 14 x 20 in page on SuperB") << QString() << 2 << 2 << "SuperB"
                                                     << "LaserJet_4250" << QSizeF(1008, 1440) << true;
    }
    void pagesPrintWithTheirContent() {
        QFETCH(QString, document);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, paper);
        QFETCH(QString, printer);
        QFETCH(QSizeF, page);
        QFETCH(bool, blank);
        QString source;
        if (document.isEmpty()) {
            source = m_dir.filePath(QStringLiteral("fourteen-by-twenty.pdf"));
            // With Letter as page 1, the row's page becomes page 2, which is why the third row
            // prints 2..2.
            QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeSizedDocument({QSizeF(612, 792), page})));
        } else {
            source = shopDocument(document);
            QVERIFY2(!source.isEmpty(), "the shop's document could not be downloaded");
        }
        PrintPreviewMultiplePage* screen = open(source, from);
        QVERIFY(screen);
        QVERIFY(waitShowing(screen));
        // The printer is chosen before the paper, and "to" is typed only when the range spans more
        // than one page.
        choose(screen->printerDropdown(), printer);
        choose(screen->paperDropdown(), paper);
        if (to != from)
            retype(screen->toField(), QString::number(to));
        // The test waits until the generated range matches the row, for example {2, 3} for the
        // Legal row, so that printing uses the right pages.
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->generatedRange(), std::optional<PageRange>({from, to}),
                                  20000);
        QVERIFY(waitShowing(screen));
        // The note under the paper warns only of the blank page.
        QTRY_COMPARE(screen->oversizeLine()->isVisible(), blank);
        QStringList shown;
        const QMetaObject::Connection watch = connect(screen->state(), &PageRangePrint::message, this,
                                                      [&](const QString& text) { shown << text; });
        QTest::mouseClick(screen->printButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("Print job sent!")), 30000);
        disconnect(watch);
        // A job id above 0 shows the job was accepted. The server must then report it completed,
        // with PageSize set to the chosen paper.
        const int id = screen->state()->lastJobId();
        QVERIFY(id > 0);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id, 60000);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->value(QStringLiteral("PageSize")), paper);
        // What reached the printer: after the filter chain where the queue runs one.
        const std::optional<QByteArray> printed = CupsTestServer::sinkOutput(printer, id, 60000);
        QVERIFY(printed && !printed->isEmpty());
        const QString printedPath = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(id));
        QVERIFY(PdfFixture::writeFile(printedPath, *printed));
        // Each page of the range prints as one sheet: the Legal row gives 3 - 2 + 1 = 2 pages.
        QCOMPARE(PdfFixture::pdfinfoPageCount(printedPath), to - from + 1);
        for (int n = 1; n <= to - from + 1; ++n) {
            if (blank) {
                // A blank page keeps the source's own size, 1008 x 1440 pt, and its rendering must
                // hold no pixel other than white.
                const std::optional<PdfFixture::PageBoxes> boxes = PdfFixture::pdfinfoBoxes(printedPath, n);
                QVERIFY(boxes);
                QCOMPARE(QSizeF(boxes->width(), boxes->height()), page);
                const PdfFixture::Raster sheet = PdfFixture::render(printedPath, n, 18);
                QVERIFY(!sheet.isNull());
                QCOMPARE(PdfFixture::nonWhitePixels(sheet, 0, 0, sheet.width, sheet.height), 0);
            } else {
                // checkSamplePage returns an empty string when the page looks right, and otherwise
                // text describing the problem for the failure message.
                const QString problem = PdfFixture::checkSamplePage(printedPath, n, page);
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
            }
        }
    }

    // The calibration controls sit under the printer drop-down and follow the
    // chosen printer and paper; their messages go to the screen's message bar.
    void calibrationFollowsPrinterAndPaper() {
        // Isolated settings keep this saved calibration from reaching other tests. It is saved for
        // A4 only, and its factors appear as percentages: 0.985 gives 98.5 %.
        TestSupport::IsolatedSettings settings;
        const QString printer = QStringLiteral("LaserJet_4250");
        CalibrationStore::save(Printers::identity(printer), QStringLiteral("A4"), {0.985, 1.012});
        PrintPreviewMultiplePage* page = open(m_source120, 2);
        CalibrationControls* controls = page->calibrationControls();
        QVERIFY(controls);
        QVERIFY(controls->isVisible());
        // Tops are mapped into the screen's coordinates. The controls must start below the printer
        // drop-down's bottom edge and end above the "from" field.
        const auto top = [page](QWidget* widget) { return widget->mapTo(page, QPoint()).y(); };
        QVERIFY(top(controls) >= top(page->printerDropdown()) + page->printerDropdown()->height());
        QVERIFY(top(controls) + controls->height() <= top(page->fromField()));
        QTRY_VERIFY(!page->printerDropdown()->currentText().isEmpty());
        // Before any choice, the controls follow whichever printer was picked first and the
        // default Letter paper.
        QTRY_COMPARE(controls->printer(), page->printerDropdown()->currentText());
        QCOMPARE(controls->paperSize(), QStringLiteral("Letter"));

        choose(page->printerDropdown(), printer);
        QTRY_COMPARE(controls->printer(), printer);
        QVERIFY(controls->calibrateButton()->isEnabled());
        // The printer has no Letter calibration, so the status stays hidden until A4 is chosen.
        QVERIFY(controls->statusLabel()->isHidden()); // calibrated on A4 only
        choose(page->paperDropdown(), QStringLiteral("A4"));
        QTRY_COMPARE(controls->paperSize(), QStringLiteral("A4"));
        QTRY_COMPARE(controls->statusLabel()->text(),
                     QStringLiteral("Calibrated: across 98.5 %, along 101.2 %"));
        QVERIFY(controls->statusLabel()->isVisible());
        QVERIFY(controls->resetButton()->isVisible());

        // A message from the controls goes straight to the screen's message bar. It is checked
        // without polling, so it must arrive at once.
        emit controls->message(QStringLiteral("Calibration saved for LaserJet_4250 (A4)."), 4000);
        QCOMPARE(messageShown(), QStringLiteral("Calibration saved for LaserJet_4250 (A4)."));
    }

    // At the smallest window, with the calibration and the page note shown,
    // every option and Print are still in view.
    void optionsFitTheSmallestWindow() {
        TestSupport::IsolatedSettings settings;
        const QString printer = QStringLiteral("LaserJet_4250");
        // A Letter calibration shows the status line at the default paper. The single Tabloid-size
        // page is larger than Letter, so the note appears too, and both add height.
        CalibrationStore::save(Printers::identity(printer), QStringLiteral("Letter"), {0.985, 1.012});
        const QString source = m_dir.filePath(QStringLiteral("large.pdf"));
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeSizedDocument({QSizeF(792, 1224)})));
        // The root is shrunk before opening so the screen is laid out at the smallest size from
        // the start.
        m_root->resize(WindowService::minimumSize);
        PrintPreviewMultiplePage* page = open(source, 1);
        QVERIFY(page->height() <= WindowService::minimumSize.height());
        choose(page->printerDropdown(), printer);
        QVERIFY(waitShowing(page));
        QTRY_VERIFY(page->oversizeLine()->isVisible());
        QTRY_VERIFY(page->calibrationControls()->statusLabel()->isVisible());
        // Pending layout events are processed so the scroll range reflects the shown status line
        // and note.
        QApplication::processEvents();
        QScrollArea* scroll = nullptr;
        // The scroll area holding the printer drop-down is found among all the screen's scroll
        // areas; the last match wins.
        for (QScrollArea* area : page->findChildren<QScrollArea*>())
            if (area->isAncestorOf(page->printerDropdown()))
                scroll = area;
        QVERIFY(scroll);
        // A maximum of 0 means nothing needs scrolling. The Print button, mapped into the screen's
        // coordinates, must also lie inside the screen.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const QRect print =
            page->printButton()->rect().translated(page->printButton()->mapTo(page, QPoint()));
        QVERIFY(page->rect().contains(print));
    }

    void unreadableDocumentShowsPreviewFailed() {
        const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
        // These bytes are not a PDF, so reading the page count and the preview must both fail.
        QVERIFY(PdfFixture::writeFile(broken, QByteArray("not a PDF at all")));
        TestSupport::ConsoleLines console;
        PrintPreviewMultiplePage* page = open(broken, 1);
        QTRY_COMPARE_WITH_TIMEOUT(page->previewState(), QStringLiteral("failed"), 20000);
        bool failedShown = false;
        // Any visible label showing the failure text is enough.
        for (const QLabel* label : page->findChildren<QLabel*>())
            failedShown =
                failedShown || (label->text() == QLatin1String("Preview failed.") && label->isVisible());
        QVERIFY(failedShown);
        QTRY_VERIFY(!console.matching(QStringLiteral("Failed to read document page count: ")).isEmpty());
        // Redraws after the failure must not start it again.
        page->repaint();
        QVERIFY(TestSupport::waitForPool(PrintStep::pool()));
        QCOMPARE(console.matching(QStringLiteral("Updating preview for pages")).size(), 1);
        // Printing with no preview gives its message at once, checked without polling.
        QTest::mouseClick(page->printButton(), Qt::LeftButton);
        QCOMPARE(messageShown(), QStringLiteral("Preview not ready or failed."));
    }
};

// QTEST_MAIN supplies main, creating the application and running the slots in order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrintPreviewMultiple)
#include "tst_print_preview_multiple.moc"
