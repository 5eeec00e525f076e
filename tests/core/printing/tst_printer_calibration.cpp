// Printer calibration: the scale correction measured on renders at 600 dpi
// (the engine function, both print flows, CUPS's filter chain), the corrections
// kept per device and paper in the settings, the calibration sheet's rulers,
// and the command line. Runs against a print server of its own, whose queues
// it adds and removes.
#include "await.h"
#include "cups_test_server.h"
#include "gray_render.h"
#include "mark_document.h"
#include "mark_pdf.h"
#include "pdf/calibration_sheet.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "pdf/scale_correction.h"
#include "pdf_fixture.h"
#include "printing/calibration_measurement.h"
#include "printing/calibration_store.h"
#include "printing/page_range_print.h"
#include "printing/print_submission.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "test_environment.h"
#include "utils/app_error.h"
#include "utils/app_info.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using PdfFixture::GrayRaster;

// Registers the margins type with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to carry it as a column of the margin tests' data tables.
Q_DECLARE_METATYPE(Tiling::PaperMargins)

namespace {

// What a print would apply: the correction stored for the queue's device.
std::optional<ScaleCorrection> storedCorrection(const QString& printer, const QString& paper) {
    // The queue name is first turned into the device identity, so a lookup under one queue finds
    // what was saved under another queue for the same device, as correctionFollowsTheDevice
    // expects.
    return CalibrationStore::load(Printers::identity(printer), paper);
}

// Every render is made at 600 dpi, so 1 mm is about 23.62 px and the one-pixel tolerance of near()
// is about 0.042 mm on paper.
constexpr int dpi = 600;
// 100 mm is 283.46 pt, the unit the mark pages are built in.
constexpr double squarePoints = 100.0 * 72.0 / 25.4; // a 100 mm square
// The correction used throughout: across 0.985, along 1.012, so a 100 mm square comes out 98.5 x
// 101.2 mm, which is px(98.5) = 2326.8 by px(101.2) = 2390.6 px at 600 dpi.
const ScaleCorrection measured{0.985, 1.012};

// Millimetres to pixels at the render resolution: px(100) = 100 * 600 / 25.4 = 2362.2.
double px(double mm) {
    return mm * dpi / 25.4;
}

// A file that cannot be opened reads as an empty array, so comparisons against it fail instead of
// aborting here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dark square's size and position in pixels; QRect's width counts pixels.
QRect squareOn(const QByteArray& pdf, int page = 1) {
    // Takes the bounding box of the dark pixels, so it measures the square only while the square
    // is the sole dark content on that page.
    return PdfFixture::darkBounds(PdfFixture::renderGray(pdf, page, dpi));
}

QString describe(const QRect& r) {
    // Used in the failure messages and the qInfo lines, so a failing run shows the measured box.
    return QStringLiteral("%1 x %2 px at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.left()).arg(r.top());
}

// `actual` is `expected` to within one pixel.
bool near(double actual, double expected) {
    // The bound is inclusive: a width of 2326 px passes against an expected 2326.77 px, while 2328
    // px does not.
    return std::abs(actual - expected) <= 1.0;
}

// The square of `corrected` is the square of `plain` scaled by (sx, sy) about
// the page's top-left corner: its size and its distance from that corner.
bool scaledAboutTopLeft(const QRect& corrected, const QRect& plain, double sx, double sy) {
    // Scaling about the top-left corner multiplies both the size and the offset from that corner,
    // so a square 900 px from the left edge should end up 900 * 0.985 = 886.5 px from it.
    return near(corrected.width(), plain.width() * sx) && near(corrected.height(), plain.height() * sy) &&
           near(corrected.left(), plain.left() * sx) && near(corrected.top(), plain.top() * sy);
}
// The same about the top-right corner of a page `pageWidth` pixels wide.
bool scaledAboutTopRight(const QRect& corrected, const QRect& plain, double sx, double sy, int pageWidth) {
    // QRect::right() is left + width - 1, hence the + 1: pageWidth minus that gives the number of
    // blank columns between the square and the right edge, which must scale by sx like the width.
    const double plainRight = pageWidth - (plain.right() + 1),
                 correctedRight = pageWidth - (corrected.right() + 1);
    return near(corrected.width(), plain.width() * sx) && near(corrected.height(), plain.height() * sy) &&
           near(correctedRight, plainRight * sx) && near(corrected.top(), plain.top() * sy);
}

int lpadmin(const QString& server, const QStringList& arguments) {
    QProcess process;
    // The server address goes to the child through CUPS_SERVER, so lpadmin works on the test's own
    // print server and not on the system's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("lpadmin"), arguments);
    // After 30 s the tool counts as failed: the -1 fails every caller's comparison with 0, and the
    // cache is then left as it was.
    if (!process.waitForFinished(30000))
        return -1;
    Printers::clearCache(); // a queue may now stand for another device
    return process.exitCode();
}

} // namespace

// Every test function shares one print server and one temporary folder, both set up in
// initTestCase, while the settings are replaced before each test function.
class TestPrinterCalibration : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started once in initTestCase. Its server address, spool folder and output folder are where
    // the tests find what each job sent and printed.
    std::unique_ptr<CupsTestServer::OwnServer> m_server;
    // Created in init() and destroyed in cleanup(), so each test function gets settings of its
    // own, and corrections saved by one test are not read by the next.
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    // Path of the one-page mark document written in initTestCase; every markJob prints it.
    QString m_markSource;
    // The queue the single-page and page-range tests print to; the expected log lines spell this
    // name exactly.
    const QString m_raw = QStringLiteral("LaserJet_4250");

    // A device URI of the server's sink that no other queue has: a folder
    // under the sink's folder and back out of it.
    QString uniqueSinkUri(const QString& name) const {
        // The folder must exist for the URI's path to resolve. The trailing "/.." leads back to
        // the sink folder, so the output lands in the same place while the URI text, and with it
        // the device, differs for each name.
        QDir(m_server->out()).mkpath(name);
        return QStringLiteral("sink:%1/%2/..").arg(m_server->out(), name);
    }

    // A shorthand for Printers::identity, so a test can save and reset under the same identity a
    // print would look up.
    PrinterIdentity identity(const QString& queue) { return Printers::identity(queue); }

    // A one-page A4 job of the mark document. Paper and selection sizes use one unit (A4 is 8.27 x
    // 11.69 in), with width and height swapped for landscape.
    SinglePagePrintJob markJob(const QString& printer, bool landscape, const QString& folder) const {
        SinglePagePrintJob job;
        job.pdfFile = m_markSource;
        job.documentId = QStringLiteral("doc-7");
        job.printer = printer;
        job.paperSize = QStringLiteral("A4");
        job.paperWidth = landscape ? 11.69 : 8.27;
        job.paperHeight = landscape ? 8.27 : 11.69;
        job.isLandscape = landscape;
        job.selectionWidth = landscape ? 10.0 : 8.0;
        job.selectionHeight = landscape ? 7.5 : 10.0;
        job.outputFolder = folder;
        return job;
    }

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        // Everything after this depends on the server, so the test case stops here if it did not
        // start.
        m_server = std::make_unique<CupsTestServer::OwnServer>();
        QVERIFY2(m_server->started(), "a print server of its own did not start");
        // Before libcups is first used on any thread of this program.
        qputenv("CUPS_SERVER", m_server->server().toUtf8());
        // The page-range flow reports its prints: to a service that refuses at once.
        qputenv("TAVREL_SERVICE_ORIGIN", "https://127.0.0.1:9");
        // The mark page is US Letter in points (612 x 792), with the 100 mm square placed away
        // from the corner so its offset can be checked as well as its size.
        m_markSource = m_dir.filePath(QStringLiteral("mark.pdf"));
        QVERIFY(
            PdfFixture::writeFile(m_markSource, PdfFixture::makeMarkPage(612, 792, 108, 144, squarePoints)));
    }

    // A fresh settings object for each test function; cleanup() drops it again.
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    // The engine function on pages of every shape: 100 mm across comes out
    // 98.5 mm and 100 mm along 101.2 mm, the top-left corner staying put.
    void correctionScalesAboutTheTopLeftCorner_data() {
        QTest::addColumn<QSizeF>("page"); // as stored, before /Rotate
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("turnedOntoTheSheet");
        // Stored 500 x 700 and unrotated: upright, so the page's axes are the sheet's.
        QTest::newRow("upright page") << QSizeF(500, 700) << 0 << false;
        QTest::newRow("page wider than high") << QSizeF(760, 520) << 0 << true;
        // Stored 700 x 500 but turned by /Rotate 90, it shows as 500 x 700 and so counts as
        // upright.
        QTest::newRow("shown upright by /Rotate 90") << QSizeF(700, 500) << 90 << false;
        QTest::newRow("shown wider by /Rotate 270") << QSizeF(520, 760) << 270 << true;
    }
    void correctionScalesAboutTheTopLeftCorner() {
        QFETCH(QSizeF, page);
        QFETCH(int, rotation);
        QFETCH(bool, turnedOntoTheSheet);
        // The square sits 60 and 80 pt in from the corner, so scaling about the wrong corner would
        // move it by several pixels.
        QByteArray plain = PdfFixture::makeMarkPage(page.width(), page.height(), 60, 80, squarePoints);
        if (rotation != 0) {
            // /Rotate is set on the page dictionary through QPDF and the document re-saved, so the
            // engine receives a page whose shown orientation differs from its stored box.
            OpenedPdf rotated = OpenedPdf::fromBytes(plain, QStringLiteral("mark"));
            rotated.page(0).getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
            plain = savePdfToBytes(rotated.qpdf());
        }
        // The engine works on the bytes of the whole document and returns a new document.
        const QByteArray corrected = PdfEngine::applyScaleCorrection(plain, measured);
        // Both versions are rendered at 600 dpi, as they would be shown, /Rotate included.
        const QRect before = squareOn(plain);
        const QRect after = squareOn(corrected);
        qInfo("100 mm square: %s, corrected %s", qPrintable(describe(before)), qPrintable(describe(after)));
        // On a page wider than high the sheet's across runs along the page's height.
        const double sx = turnedOntoTheSheet ? measured.along : measured.across;
        // For the turned rows the horizontal factor is along: 100 mm becomes 101.2 mm wide and
        // 98.5 mm high.
        const double sy = turnedOntoTheSheet ? measured.across : measured.along;
        QVERIFY2(near(after.width(), px(100 * sx)) && near(after.height(), px(100 * sy)),
                 qPrintable(describe(after)));
        // The corner that lands on the sheet's top-left stays put: the top-right one of a turned page.
        const double shownWidth = rotation % 180 == 0 ? page.width() : page.height();
        // 760 pt at 600 dpi is 6333.3, rounded to 6333 px, the width scaledAboutTopRight measures
        // the right margin from.
        const int pageWidth = qRound(shownWidth / 72.0 * dpi);
        QVERIFY2(turnedOntoTheSheet ? scaledAboutTopRight(after, before, sx, sy, pageWidth)
                                    : scaledAboutTopLeft(after, before, sx, sy),
                 qPrintable(describe(after)));
        // pdfinfo reads a file, so the corrected bytes are written to disk first. The same path is
        // overwritten by each row.
        const std::optional<PdfFixture::PageBoxes> boxes = [&] {
            const QString path = m_dir.filePath(QStringLiteral("corrected.pdf"));
            PdfFixture::writeFile(path, corrected);
            return PdfFixture::pdfinfoBoxes(path, 1);
        }();
        QVERIFY(boxes);
        // The boxes must match the stored page exactly, so the correction changes the content only
        // and never the page size or its /Rotate.
        QCOMPARE(boxes->width(), page.width()); // the page itself keeps its size and rotation
        QCOMPARE(boxes->height(), page.height());
        QCOMPARE(boxes->rotation, rotation);
    }

    // A default ScaleCorrection must leave the document byte for byte as it was. A zero factor, a
    // factor of 2.5, a NaN and input that is not a PDF must each throw PdfError rather than
    // produce a document.
    void identityAndInvalidCorrections() {
        const QByteArray plain = PdfFixture::makeMarkPage(300, 300, 10, 10, 50);
        QCOMPARE(PdfEngine::applyScaleCorrection(plain, ScaleCorrection{}), plain);
        for (const ScaleCorrection bad : {ScaleCorrection{0.0, 1.0}, ScaleCorrection{1.0, 2.5},
                                          ScaleCorrection{std::numeric_limits<double>::quiet_NaN(), 1.0}})
            QVERIFY_THROWS_EXCEPTION(PdfError, PdfEngine::applyScaleCorrection(plain, bad));
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfEngine::applyScaleCorrection("not a pdf", measured));
    }

    // The single-page flow: the job carries the correction, the paper_ file
    // does not; without a correction the job is the paper_ file, byte for byte.
    void singlePageJob_data() {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void singlePageJob() {
        QFETCH(bool, landscape);
        // Each row has an output folder of its own, so the calibrated_* check sees only that row's
        // files.
        const QString folder =
            m_dir.filePath(landscape ? QStringLiteral("single-l") : QStringLiteral("single-p"));
        // Saved under A4, the paper markJob asks for, so the run finds it.
        CalibrationStore::save(identity(m_raw), QStringLiteral("A4"), measured);

        // Catches the program's diagnostic output, so the log lines can be checked.
        TestSupport::DiagnosticCapture console;
        const SinglePagePrint::Result result =
            TestSupport::await(SinglePagePrint::run(markJob(m_raw, landscape, folder), false));
        // A job id above zero means the server accepted the job.
        QVERIFY(result.jobId > 0);
        QCOMPARE(result.calibration, std::optional<ScaleCorrection>(measured));
        // The log line prints the factors as stored: 0.985 and 1.012, not as percentages.
        QVERIFY(console.contains(QStringLiteral(
            "Printer calibration applied for LaserJet_4250 on A4: across=0.985, along=1.012")));
        // The job must still go out with the true-size options for A4, so the printer does not
        // scale the page on top of the correction.
        QVERIFY(
            console.contains(QStringLiteral("CUPS options: ") +
                             CupsPrinting::optionsText(CupsPrinting::trueSizeOptions(QStringLiteral("A4")))));
        const std::optional<QByteArray> sent =
            CupsTestServer::spooledDocument(result.jobId, m_server->spool());
        QVERIFY(sent);
        // The paper_ document kept in the folder must stay uncorrected, at 100 x 100 mm.
        const QByteArray paper = readAll(result.paperPath);
        const QRect plain = squareOn(paper);
        const QRect corrected = squareOn(*sent);
        qInfo("paper document %s, job %s", qPrintable(describe(plain)), qPrintable(describe(corrected)));
        QVERIFY2(near(plain.width(), px(100)) && near(plain.height(), px(100)), qPrintable(describe(plain)));
        QVERIFY2(near(corrected.width(), px(98.5)) && near(corrected.height(), px(101.2)),
                 qPrintable(describe(corrected)));
        QVERIFY2(scaledAboutTopLeft(corrected, plain, measured.across, measured.along),
                 qPrintable(describe(corrected)));
        // The corrected document is not left behind in the output folder under a calibrated_ name.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("calibrated_*")}, QDir::Files), QStringList());

        // Reset: the job is the paper document itself again.
        CalibrationStore::reset(identity(m_raw), QStringLiteral("A4"));
        console.clear();
        const SinglePagePrint::Result uncorrected =
            TestSupport::await(SinglePagePrint::run(markJob(m_raw, landscape, folder), false));
        QCOMPARE(uncorrected.calibration, std::nullopt);
        // Byte equality: without a correction the flow sends the paper document unchanged and not
        // a re-written copy.
        QCOMPARE(CupsTestServer::spooledDocument(uncorrected.jobId, m_server->spool()),
                 std::optional<QByteArray>(readAll(uncorrected.paperPath)));
        // Not a single line about calibration may be logged when none applies.
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(QStringLiteral("Printer calibration")), qPrintable(line));
    }

    // The page-range flow: every page of the job is corrected, the previewed file is not.
    void pageRangeJob() {
        // Three Letter pages, each with the 100 mm square. The correction is saved under Letter,
        // the paper of these pages.
        const QString source = m_dir.filePath(QStringLiteral("pages.pdf"));
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeMarkDocument(3, 612, 792, squarePoints)));
        CalibrationStore::save(identity(m_raw), QStringLiteral("Letter"), measured);
        TestSupport::DiagnosticCapture console;
        // A QPointer, because close() makes the object delete itself; the pointer turning null is
        // what the wait after close() looks for.
        QPointer<PageRangePrint> state =
            new PageRangePrint(source, QStringLiteral("doc-9"), 1, m_dir.filePath(QStringLiteral("range")));
        bool ended = false;
        // Connected before print() so the end of the print cannot be missed.
        connect(state, &PageRangePrint::printEnded, this, [&] { ended = true; });
        state->setSelectedPrinter(Printer{m_raw});
        // Typing "2" selects pages 1 to 2. The range is produced asynchronously, hence the wait of
        // up to 30 s for generatedRange.
        state->changeToText(QStringLiteral("2"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return state->generatedRange() == std::optional<PageRange>(PageRange{1, 2});
            },
            30000));
        // Read before printing, so the comparison after the print proves that printing did not
        // rewrite the previewed file.
        const QByteArray preview = readAll(state->tempSelectedPagesFile());
        state->print();
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 60000));
        const int jobId = state->lastJobId();
        QVERIFY(jobId > 0);
        QCOMPARE(state->lastCalibration(), std::optional<ScaleCorrection>(measured));
        QCOMPARE(readAll(state->tempSelectedPagesFile()), preview);
        QVERIFY(console.contains(QStringLiteral(
            "Printer calibration applied for LaserJet_4250 on Letter: across=0.985, along=1.012")));
        state->close();
        QVERIFY(QTest::qWaitFor([&] { return state.isNull(); }, 30000));

        // The spooled document is read after the flow has closed; the job was already accepted at
        // that point.
        const std::optional<QByteArray> sent = CupsTestServer::spooledDocument(jobId, m_server->spool());
        QVERIFY(sent);
        // Both pages of the range must carry the correction, not only the first.
        for (int page = 1; page <= 2; ++page) {
            const QRect plain = squareOn(preview, page);
            const QRect corrected = squareOn(*sent, page);
            qInfo("page %d: preview %s, job %s", page, qPrintable(describe(plain)),
                  qPrintable(describe(corrected)));
            QVERIFY2(near(corrected.width(), px(98.5)) && near(corrected.height(), px(101.2)),
                     qPrintable(describe(corrected)));
            QVERIFY2(scaledAboutTopLeft(corrected, plain, measured.across, measured.along),
                     qPrintable(describe(corrected)));
        }
    }

    // Through the queue that runs CUPS's filter chain the corrected lengths
    // arrive unchanged; a page wider than high, which the chain turns onto the
    // upright sheet, keeps the sheet's top-left corner where it was.
    void correctedJobThroughFilterChain() {
        // A queue of the test server whose jobs run through CUPS's filter chain to the sink; the
        // test reads what comes out at the end of that chain.
        const QString queue = QStringLiteral("Filtered_Laser");
        CalibrationStore::save(identity(queue), QStringLiteral("A4"), measured);
        const SinglePagePrint::Result result = TestSupport::await(
            SinglePagePrint::run(markJob(queue, false, m_dir.filePath(QStringLiteral("chain"))), false));
        // Waits up to 30 s for the job to end, requires the state "completed", then reads the
        // sink's output. Any failure yields an empty array, which the callers' isEmpty checks turn
        // into a failure.
        const auto printed = [&](int jobId) -> QByteArray {
            const std::optional<CupsTestServer::JobRecord> record =
                CupsTestServer::waitForJobEnd(jobId, 30000, m_server->server());
            if (!record || record->stateText != QLatin1String("completed"))
                return {};
            return CupsTestServer::sinkOutput(queue, jobId, 30000, m_server->out()).value_or(QByteArray());
        };
        const QByteArray sheet = printed(result.jobId);
        QVERIFY(!sheet.isEmpty());
        // The square on the printed output must still measure 98.5 x 101.2 mm, so the chain
        // neither scales nor fits the page.
        const QRect square = squareOn(sheet);
        qInfo("through the filter chain: %s (expected %.1f x %.1f px)", qPrintable(describe(square)),
              px(98.5), px(101.2));
        QVERIFY2(near(square.width(), px(98.5)) && near(square.height(), px(101.2)),
                 qPrintable(describe(square)));

        // A landscape Letter page on Letter paper, as a page-range job sends it.
        CalibrationStore::save(identity(queue), QStringLiteral("Letter"), measured);
        const QString landscape = m_dir.filePath(QStringLiteral("landscape.pdf"));
        // A Letter page 792 x 612 pt, wider than high, which the chain turns onto the upright
        // sheet.
        QVERIFY(PdfFixture::writeFile(landscape, PdfFixture::makeMarkPage(792, 612, 60, 80, squarePoints)));
        // Goes straight through PrintSubmission, as a page-range job does. useCalibration decides
        // whether the stored correction is applied.
        const auto submit = [&](bool useCalibration) {
            PrintSubmission::Request request;
            request.document = landscape;
            request.printer = queue;
            request.paperSize = QStringLiteral("Letter");
            request.useCalibration = useCalibration;
            return TestSupport::await(PrintSubmission::submit(request));
        };
        // The uncorrected job gives the baseline position after the chain's turn; the corrected
        // one is measured against it on the same sheet.
        const PrintSubmission::Outcome plainJob = submit(false);
        const PrintSubmission::Outcome correctedJob = submit(true);
        QCOMPARE(plainJob.calibration, std::nullopt);
        QCOMPARE(correctedJob.calibration, std::optional<ScaleCorrection>(measured));
        const QByteArray plainSheet = printed(plainJob.jobId), correctedSheet = printed(correctedJob.jobId);
        QVERIFY(!plainSheet.isEmpty() && !correctedSheet.isEmpty());
        const QRect plain = squareOn(plainSheet), corrected = squareOn(correctedSheet);
        qInfo("landscape page through the filter chain: %s, corrected %s", qPrintable(describe(plain)),
              qPrintable(describe(corrected)));
        // Measured on the upright sheet, so across is the sheet's width and the sheet's top-left
        // corner stays fixed.
        QVERIFY2(scaledAboutTopLeft(corrected, plain, measured.across, measured.along),
                 qPrintable(describe(corrected)));
        // Neither submission leaves a calibrated_ file in the temporary folder.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("calibrated_*")}, QDir::Files), QStringList());
    }

    // Kept per device: found again under a new queue name for the same device,
    // not for another device, not for another paper; reset forgets it.
    void correctionFollowsTheDevice() {
        const QString server = m_server->server();
        // A device URI no other queue uses, so only queues made with it share the device.
        const QString device = uniqueSinkUri(QStringLiteral("plotter"));
        // lpadmin -p adds the queue, -E enables it and -v sets its device URI. Each call must exit
        // with 0.
        QCOMPARE(lpadmin(server, {"-p", "Plotter_Old", "-E", "-v", device}), 0);
        const PrinterIdentity old = identity(QStringLiteral("Plotter_Old"));
        // The identity carries the device URI, so the correction below is saved under the device
        // and not under the queue name.
        QCOMPARE(old.deviceUri, device);
        CalibrationStore::save(old, QStringLiteral("Letter"), measured);
        // The old queue is deleted before the new one takes the same URI: the correction must
        // outlive the queue it was saved through.
        QCOMPARE(lpadmin(server, {"-x", "Plotter_Old"}), 0);
        QCOMPARE(lpadmin(server, {"-p", "Plotter_New", "-E", "-v", device}), 0);
        QCOMPARE(lpadmin(server, {"-p", "Plotter_Other", "-E", "-v", uniqueSinkUri(QStringLiteral("other"))}),
                 0);
        // Same URI but a PDF printer's PPD, i.e. another model; its lookup below must find
        // nothing, so the model is part of the identity.
        QCOMPARE(lpadmin(server, {"-p", "Plotter_Pdf", "-E", "-v", device, "-P",
                                  "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"}),
                 0);

        QCOMPARE(storedCorrection(QStringLiteral("Plotter_New"), QStringLiteral("Letter")),
                 std::optional<ScaleCorrection>(measured));
        // The label shows the factors as percentages with one decimal: 0.985 becomes 98.5 % and
        // 1.012 becomes 101.2 %.
        QCOMPARE(CalibrationStore::labelText(storedCorrection("Plotter_New", "Letter")),
                 QStringLiteral("Calibrated: across 98.5 %, along 101.2 %"));
        QCOMPARE(storedCorrection("Plotter_New", "A4"), std::nullopt);
        QCOMPARE(storedCorrection("Plotter_Other", "Letter"), std::nullopt);
        QCOMPARE(storedCorrection("Plotter_Pdf", "Letter"),
                 std::nullopt); // same port, other model
        // The queue used by the other tests is a different device, so it sees nothing stored for
        // this one.
        QCOMPARE(storedCorrection(m_raw, "Letter"), std::nullopt);
        // With no correction there is no label text at all.
        QCOMPARE(CalibrationStore::labelText(std::nullopt), QString());

        // A restart: another process, the same settings file.
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config/") + QLatin1String(AppInfo::organizationName);
        QVERIFY(QDir().mkpath(config));
        // Flushes the saved correction to disk so the copy below includes it.
        QSettings().sync();
        // The copy goes to <home>/.config/<organization>/<application>.conf, where QSettings'
        // native format looks on Unix, so the command-line process reads the same settings.
        QVERIFY(QFile::copy(QSettings().fileName(), config + QLatin1Char('/') +
                                                        QLatin1String(AppInfo::applicationName) +
                                                        QStringLiteral(".conf")));
        const QString source = m_dir.filePath(QStringLiteral("cli.pdf"));
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeMarkDocument(1, 612, 792, squarePoints)));
        // Run twice: the first pass must apply the stored correction, the second, with
        // --no-calibration, must print at 100 %.
        for (const bool skip : {false, true}) {
            QProcess tool;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // HOME and XDG_CONFIG_HOME both point at the prepared folder, so the tool finds the
            // copied settings and not the user's own.
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            env.insert(QStringLiteral("CUPS_SERVER"), server);
            tool.setProcessEnvironment(env);
            QStringList arguments{"print",   source,   "--pages",   "1-1",
                                  "--paper", "Letter", "--printer", "Plotter_New"};
            if (skip)
                arguments << QStringLiteral("--no-calibration");
            // The tool is found under the build directory named by the environment, as in
            // sheetOnTheCommandLine.
            tool.start(qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/cli/tavrel-pdf"),
                       arguments);
            QVERIFY(tool.waitForFinished(120000));
            const QString err = QString::fromUtf8(tool.readAllStandardError());
            QVERIFY2(tool.exitCode() == 0, qPrintable(err));
            // The tool prints the job id alone on standard output; anything else reads as 0 and
            // fails the check below.
            const int jobId = QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toInt();
            QVERIFY(jobId > 0);
            // The calibration line appears on standard error exactly when the correction is used.
            QCOMPARE(err.contains(QStringLiteral(
                         "Printer calibration applied for Plotter_New on Letter: across=0.985, along=1.012")),
                     !skip);
            const std::optional<QByteArray> sent = CupsTestServer::spooledDocument(jobId, m_server->spool());
            QVERIFY(sent);
            const QRect square = squareOn(*sent);
            qInfo("tavrel-pdf print%s: %s", skip ? " --no-calibration" : "", qPrintable(describe(square)));
            // Expected sizes in mm: 98.5 x 101.2 with the correction, the true 100 x 100 without
            // it.
            const double across = skip ? 100 : 98.5, along = skip ? 100 : 101.2;
            QVERIFY2(near(square.width(), px(across)) && near(square.height(), px(along)),
                     qPrintable(describe(square)));
        }

        // The reset is checked through a fresh lookup, so it really removed the stored value.
        CalibrationStore::reset(identity(QStringLiteral("Plotter_New")), QStringLiteral("Letter"));
        QCOMPARE(storedCorrection("Plotter_New", "Letter"), std::nullopt);
        // Plotter_Old was deleted earlier; the rest are removed here so a later run can add them
        // again.
        for (const char* queue : {"Plotter_New", "Plotter_Other", "Plotter_Pdf"})
            QCOMPARE(lpadmin(server, {"-x", QString::fromLatin1(queue)}), 0);
    }

    // A queue the server does not know is kept by its name.
    void unknownQueueIsKeptByName() {
        // A queue the server does not know has no device URI, so its identity falls back to the
        // key "queue:" plus the queue name.
        const PrinterIdentity unknown = identity(QStringLiteral("No_Such_Queue"));
        QCOMPARE(unknown.deviceUri, QString());
        QCOMPARE(unknown.key(), QStringLiteral("queue:No_Such_Queue"));
        CalibrationStore::save(unknown, QStringLiteral("A4"), measured);
        QCOMPARE(storedCorrection(QStringLiteral("No_Such_Queue"), QStringLiteral("A4")),
                 std::optional<ScaleCorrection>(measured));
        // Saving checks the factors too: an across factor of 0.2 is refused with AppError.
        QVERIFY_THROWS_EXCEPTION(
            AppError, CalibrationStore::save(unknown, QStringLiteral("A4"), ScaleCorrection{0.2, 1}));
    }

    // The sheet takes the printer's margins as the printers module reports
    // them (points): kept where reported, raised to 3 mm where closer to the
    // edge, a quarter inch all round where the printer reported none.
    void sheetMarginsFromThePrinter_data() {
        QTest::addColumn<Tiling::PaperMargins>("printer");
        QTest::addColumn<Tiling::PaperMargins>("kept");
        QTest::addColumn<double>("acrossStartMm");
        // 3 mm in points, about 8.5 pt, the unit the margins are kept in.
        const double mm3 = Tiling::millimetres(3);
        // No margins reported: a quarter inch, 18 pt or 6.35 mm, all round. The printable width
        // 215.9 - 12.7 = 203.2 mm holds a 200 mm ruler centred at 6.35 + 1.6 = 7.95 mm.
        QTest::newRow("none reported")
            << Tiling::PaperMargins{} << Tiling::PaperMargins{18, 18, 18, 18, false}
            << 6.35 + (215.9 - 12.7 - 200) / 2;
        // Values that are not marked as reported are ignored, and the quarter inch applies as in
        // the first row.
        QTest::newRow("unreported values are not used")
            << Tiling::PaperMargins{1, 100, 2, 3, false} << Tiling::PaperMargins{18, 18, 18, 18, false}
            << 6.35 + (215.9 - 12.7 - 200) / 2;
        // A left margin of 18 pt (6.35 mm) and a right one of 36 pt (12.7 mm) leave 196.85 mm, so
        // the ruler is 190 mm, starting at 6.35 + 3.425 = 9.775 mm.
        QTest::newRow("reported") << Tiling::PaperMargins{18, 36, 36, 36, true}
                                  << Tiling::PaperMargins{18, 36, 36, 36, true}
                                  << 6.35 + (215.9 - 6.35 - 12.7 - 190) / 2;
        // Zero margins are raised to 3 mm. The 209.9 mm left over takes a 200 mm ruler, starting
        // at 3 + 4.95 = 7.95 mm.
        QTest::newRow("borderless, raised to 3 mm")
            << Tiling::PaperMargins{0, 0, 0, 0, true} << Tiling::PaperMargins{mm3, mm3, mm3, mm3, true}
            << 3 + (215.9 - 6 - 200) / 2;
    }
    void sheetMarginsFromThePrinter() {
        QFETCH(Tiling::PaperMargins, printer);
        QFETCH(Tiling::PaperMargins, kept);
        QFETCH(double, acrossStartMm);
        const CalibrationSheet::Layout layout =
            CalibrationSheet::layoutFor(*findPaperSize("Letter"), printer);
        // Exact but for rounding: the margins are derived in floating point.
        const auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        QVERIFY2(same(layout.margins.left, kept.left) && same(layout.margins.top, kept.top) &&
                     same(layout.margins.right, kept.right) && same(layout.margins.bottom, kept.bottom) &&
                     layout.margins.reported == kept.reported,
                 qPrintable(QStringLiteral("%1 %2 %3 %4 pt")
                                .arg(layout.margins.left)
                                .arg(layout.margins.top)
                                .arg(layout.margins.right)
                                .arg(layout.margins.bottom)));
        QVERIFY2(same(layout.acrossStartMm, acrossStartMm),
                 qPrintable(QString::number(layout.acrossStartMm)));
    }

    // The sheet's rulers measure their nominal lengths, bar to bar, and the
    // sheet keeps within the printable area.
    void sheetRulersAreTrueSize_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("printerMargins");
        for (const char* paper : {"A4", "Letter", "Legal"}) {
            QTest::addRow("%s, default margins", paper) << QString::fromLatin1(paper) << false;
            QTest::addRow("%s, the filter queue's margins", paper) << QString::fromLatin1(paper) << true;
        }
    }
    void sheetRulersAreTrueSize() {
        QFETCH(QString, paper);
        QFETCH(bool, printerMargins);
        Tiling::PaperMargins margins; // none reported: the sheet keeps its own
        if (printerMargins) {
            // The margins come from the filter queue's PPD, looked up for the paper under test.
            const std::optional<Tiling::PaperMargins> m =
                Printers::lookUp(QStringLiteral("Filtered_Laser"), paper).margins;
            QVERIFY(m);
            margins = *m;
            // A loose check of the PPD's imageable area; it fails if the lookup gave defaults
            // instead.
            QVERIFY2(margins.reported && margins.top > 34 && margins.left > 17,
                     "the PPD's imageable area: 18 pt at the sides, 36 pt top and bottom");
        }
        const std::optional<PaperSize> size = findPaperSize(paper);
        QVERIFY(size);
        const CalibrationSheet::Layout layout = CalibrationSheet::layoutFor(*size, margins);
        // The printer's margins where it reported them, else a quarter inch all round.
        const double expectedTop = printerMargins ? 36 : 18; // 18 pt at the left either way
        QVERIFY2(std::abs(layout.margins.left - 18) < 0.05 &&
                     std::abs(layout.margins.top - expectedTop) < 0.05,
                 qPrintable(QStringLiteral("%1, %2 pt").arg(layout.margins.left).arg(layout.margins.top)));
        // Lower bounds on the ruler lengths on each of the three papers, with either set of
        // margins.
        QVERIFY(layout.acrossLengthMm >= 180);
        QVERIFY(layout.alongLengthMm >= 240);
        const QByteArray sheet =
            CalibrationSheet::build(*size, {QStringLiteral("LaserJet 4250"), QDate(2026, 12, 15)}, margins);
        const GrayRaster image = PdfFixture::renderGray(sheet, 1, dpi);
        QVERIFY(!image.isNull());
        // The render must be the paper's size in inches times 600, so that pixel positions map
        // back to millimetres.
        QVERIFY(near(image.width, size->width * dpi) && near(image.height, size->height * dpi));

        // Across: a row through the end bars only, beyond the ticks and labels.
        const int row = qRound(px(CalibrationSheet::rulerLineMm + CalibrationSheet::endBarReachMm - 0.5));
        const QList<double> acrossRuns = PdfFixture::darkRunsInRow(image, row);
        QVERIFY(acrossRuns.size() >= 2);
        // Run positions are used as they come; first to last is the distance from bar to bar in
        // pixels.
        const double across = acrossRuns.last() - acrossRuns.first();
        const int column = qRound(px(CalibrationSheet::rulerLineMm + CalibrationSheet::endBarReachMm - 0.5));
        const QList<double> alongRuns = PdfFixture::darkRunsInColumn(image, column);
        QVERIFY(alongRuns.size() >= 2);
        const double along = alongRuns.last() - alongRuns.first();
        qInfo("%s rulers: across %.1f px for %.0f mm (%.1f px), along %.1f px for %.0f mm (%.1f px)",
              qPrintable(paper), across, layout.acrossLengthMm, px(layout.acrossLengthMm), along,
              layout.alongLengthMm, px(layout.alongLengthMm));
        QVERIFY(near(across, px(layout.acrossLengthMm)));
        QVERIFY(near(along, px(layout.alongLengthMm)));
        // The first bar must sit where the layout puts the start of the ruler, not only be the
        // right distance from the last.
        QVERIFY(near(acrossRuns.first(), px(layout.acrossStartMm)));
        QVERIFY(near(alongRuns.first(), px(layout.alongStartMm)));

        // Everything but the 10 mm edge marks lies within the margins.
        const auto pxFromPoints = [](double points) { return points * dpi / 72.0; };
        // Margins converted to pixels and rounded inwards, ceil on the left and top and floor on
        // the right and bottom, so the printable rectangle is never overstated.
        const QRect inside(
            QPoint(qCeil(pxFromPoints(layout.margins.left)), qCeil(pxFromPoints(layout.margins.top))),
            QPoint(qFloor(image.width - pxFromPoints(layout.margins.right)),
                   qFloor(image.height - pxFromPoints(layout.margins.bottom))));
        // The rulers' extent with 3 px of slack around the bar positions; it must fit inside the
        // printable rectangle.
        const QRect rulers(QPoint(qRound(acrossRuns.first()) - 3, qRound(alongRuns.first()) - 3),
                           QPoint(qRound(acrossRuns.last()) + 3, qRound(alongRuns.last()) + 3));
        QVERIFY2(
            inside.contains(rulers),
            qPrintable(QStringLiteral("rulers %1, printable %2").arg(describe(rulers), describe(inside))));
        // The edge marks: 10 mm from the top and from the left edge.
        const QList<double> topMark = PdfFixture::darkRunsInColumn(image, image.width / 2);
        QVERIFY(!topMark.isEmpty());
        QVERIFY(near(topMark.first(), px(10)));
        const QList<double> leftMark = PdfFixture::darkRunsInRow(image, image.height / 2);
        QVERIFY(!leftMark.isEmpty());
        QVERIFY(near(leftMark.first(), px(10)));
        // The squares: 100 mm and 4 inches wide, their left edges 50 mm in.
        const auto hasRunNear = [](const QList<double>& runs, double at) {
            return std::any_of(runs.begin(), runs.end(), [&](double run) { return near(run, at); });
        };
        // A row 70 mm below the square's top crosses its left and right sides, 100 mm or 2362.2 px
        // apart. The inch square's sides are 101.6 mm, 4 in or 2400 px, apart.
        const QList<double> square = PdfFixture::darkRunsInRow(image, qRound(px(layout.squareTopMm + 70)));
        QVERIFY(hasRunNear(square, px(layout.squareLeftMm)));
        QVERIFY(hasRunNear(square, px(layout.squareLeftMm + 100)));
        const QList<double> inchSquare =
            PdfFixture::darkRunsInRow(image, qRound(px(layout.inchSquareTopMm + 70)));
        QVERIFY(hasRunNear(inchSquare, px(layout.inchSquareLeftMm)));
        QVERIFY(hasRunNear(inchSquare, px(layout.inchSquareLeftMm + 101.6)));
    }

    // The check print is the sheet with the correction: a printer that prints
    // 101.2 % across would then show the ruler at its nominal length.
    void checkSheetUndoesTheMeasuredError() {
        const PaperSize a4 = *findPaperSize(QStringLiteral("A4"));
        // Default margins, since no printer margins are passed.
        const CalibrationSheet::Layout layout = CalibrationSheet::layoutFor(a4);
        // A printer that prints a ruler of length L as L / 0.985 gets the factor L / (L / 0.985) =
        // 0.985. The same holds along with 1.012.
        const std::optional<ScaleCorrection> correction = CalibrationMeasurement::correctionFor(
            layout.acrossLengthMm, layout.alongLengthMm, layout.acrossLengthMm / 0.985,
            layout.alongLengthMm / 1.012);
        QVERIFY(correction);
        QVERIFY(std::abs(correction->across - 0.985) < 1e-9 && std::abs(correction->along - 1.012) < 1e-9);
        const QByteArray check = PdfEngine::applyScaleCorrection(
            CalibrationSheet::build(a4, {QString(), QDate(2026, 12, 15)}), *correction);
        const GrayRaster image = PdfFixture::renderGray(check, 1, dpi);
        // The across ruler's line moved with the correction: find its bars below it.
        const int row = qRound(
            px((CalibrationSheet::rulerLineMm + CalibrationSheet::endBarReachMm - 0.5) * correction->along));
        const QList<double> runs = PdfFixture::darkRunsInRow(image, row);
        QVERIFY(runs.size() >= 2);
        // On the check sheet the bars are 0.985 of the nominal length apart, which a printer that
        // stretched by 1 / 0.985 would print back at the nominal length.
        QVERIFY(near(runs.last() - runs.first(), px(layout.acrossLengthMm * 0.985)));
    }

    void measurement_data() {
        // Measured lengths of the 190 mm and 280 mm rulers, in the unit column's unit: 0 for
        // millimetres, 1 for inches.
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("along");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("factors");
        QTest::addColumn<bool>("suspicious");
        // Rulers of 190 and 280 mm.
        QTest::newRow("slightly large across")
            << 191.5 << 279.0 << 0 << "Across 99.2 %, along 100.4 %" << false;
        QTest::newRow("exact") << 190.0 << 280.0 << 0 << "Across 100.0 %, along 100.0 %" << false;
        // 7.5 in is 190.5 mm and 11 in is 279.4 mm, giving 190 / 190.5 = 99.7 % and 280 / 279.4 =
        // 100.2 %.
        QTest::newRow("inches") << 7.5 << 11.0 << 1 << "Across 99.7 %, along 100.2 %" << false;
        // 190 / 180 = 105.6 % and 280 / 266 = 105.3 %, both more than 3 % off, so the result is
        // marked suspicious.
        QTest::newRow("shrunk to fit") << 180.0 << 266.0 << 0 << "Across 105.6 %, along 105.3 %" << true;
        // 280 / 288.5 = 0.9705, 2.95 % off, which is not suspicious; 190 / 196 = 0.9694 in the
        // next row is 3.06 % off, which is.
        QTest::newRow("just within 3 %") << 190.0 << 288.5 << 0 << "Across 100.0 %, along 97.1 %" << false;
        QTest::newRow("just beyond 3 %") << 196.0 << 280.0 << 0 << "Across 96.9 %, along 100.0 %" << true;
    }
    void measurement() {
        QFETCH(double, across);
        QFETCH(double, along);
        QFETCH(int, unit);
        QFETCH(QString, factors);
        QFETCH(bool, suspicious);
        const auto u =
            unit == 1 ? CalibrationMeasurement::Unit::Inches : CalibrationMeasurement::Unit::Millimetres;
        const std::optional<ScaleCorrection> c =
            CalibrationMeasurement::correctionFor(190, 280, CalibrationMeasurement::toMillimetres(across, u),
                                                  CalibrationMeasurement::toMillimetres(along, u));
        QVERIFY(c);
        QCOMPARE(CalibrationStore::factorsText(*c), factors);
        QCOMPARE(CalibrationMeasurement::isSuspicious(*c), suspicious);
        // A zero measurement gives no correction at all, and neither does 190 / 50 = 380 %.
        QCOMPARE(CalibrationMeasurement::correctionFor(190, 280, 0, 280), std::nullopt);
        QCOMPARE(CalibrationMeasurement::correctionFor(190, 280, 50, 280),
                 std::nullopt); // 380 %: not a measurement
    }

    void sheetOnTheCommandLine() {
        const QString out = m_dir.filePath(QStringLiteral("sheet-cli.pdf"));
        QProcess tool;
        // Writes a calibration sheet to a file; its page box is checked with pdfinfo.
        tool.start(qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/cli/tavrel-pdf"),
                   {"calibration-sheet", "--paper", "Legal", "-o", out});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const std::optional<PdfFixture::PageBoxes> boxes = PdfFixture::pdfinfoBoxes(out, 1);
        QVERIFY(boxes);
        // Legal is 8.5 x 14 in, 612 x 1008 pt.
        QCOMPARE(boxes->width(), 612.0);
        QCOMPARE(boxes->height(), 1008.0);
        QProcess bad;
        // A paper name the tool does not accept ends the process with exit code 2.
        bad.start(qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/cli/tavrel-pdf"),
                  {"calibration-sheet", "--paper", "B5", "-o", out});
        QVERIFY(bad.waitForFinished(60000));
        QCOMPARE(bad.exitCode(), 2);
    }
};

// A QCoreApplication-based main without a GUI. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPrinterCalibration)
#include "tst_printer_calibration.moc"
