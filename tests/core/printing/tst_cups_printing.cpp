// The printing layer against the private CUPS server: what the server records
// for a job, its refusals with CUPS's own text, the paper check, and true size
// through a queue that runs CUPS's filter chain.
#include "await.h"
#include "cups_test_server.h"
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "pdf_fixture.h"
#include "printing/print_error.h"
#include "printing/print_submission.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

using CupsPrinting::PrintOptions;

namespace {

int jobCount(const char* queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

QString refusal(const QString& printer, const QString& path, const PrintOptions& options) {
    try {
        TestSupport::await(CupsPrinting::printFile(printer, path, 1, options));
    } catch (const PrintError& e) {
        return e.displayText();
    }
    return QString();
}

// A job refused by the submission step (which also checks the paper).
QString submissionRefusal(const QString& printer, const QString& path, const QString& paper) {
    PrintSubmission::Request request;
    request.document = path;
    request.printer = printer;
    request.paperSize = paper;
    try {
        TestSupport::await(PrintSubmission::submit(request));
    } catch (const PrintError& e) {
        return e.displayText();
    }
    return QString();
}

} // namespace

class TestCupsPrinting : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_pdf = m_dir.filePath(QStringLiteral("sheet.pdf"));
        QVERIFY(PdfFixture::writeFile(m_pdf, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792)})));
    }

    void trueSizeOptions() {
        // The paper by its table name, then every option a queue's defaults
        // could otherwise set (the hostile-queue table shows each one matters).
        QCOMPARE(CupsPrinting::trueSizeOptions(QStringLiteral("SuperB")),
                 (PrintOptions{{"PageSize", "SuperB"},
                               {"fit-to-page", "false"},
                               {"print-scaling", "none"},
                               {"number-up", "1"},
                               {"number-up-layout", "lrtb"},
                               {"page-border", "none"},
                               {"page-set", "all"},
                               {"booklet", "off"},
                               {"position", "center"},
                               {"mirror", "false"},
                               {"mirror-print", "false"},
                               {"fitplot", "false"},
                               {"fill", "false"},
                               {"crop-to-fit", "false"},
                               {"ipp-attribute-fidelity", "false"},
                               {"orientation-requested", "3"},
                               {"landscape", "false"},
                               {"pdfAutoRotate", "true"}}));
    }

    void recordedJob_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("copies");
        QTest::newRow("Letter, one copy") << "LaserJet_4250"
                                          << "Letter" << 1;
        QTest::newRow("three copies") << "LaserJet_4250"
                                      << "Letter" << 3;
        QTest::newRow("SuperB unchanged") << "Team_Fax"
                                          << "SuperB" << 1;
        QTest::newRow("copies 0 adds none") << "Team_Fax"
                                            << "A4" << 0;
    }
    void recordedJob() {
        QFETCH(QString, queue);
        QFETCH(QString, paper);
        QFETCH(int, copies);
        const int id = TestSupport::await(
            CupsPrinting::printFile(queue, m_pdf, copies, CupsPrinting::trueSizeOptions(paper)));
        QVERIFY(id > 0);
        const std::optional<QByteArray> received = CupsTestServer::sinkOutput(queue, id);
        QVERIFY(received);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->title, QStringLiteral("Tavrel Velquist"));
        QCOMPARE(job->value(QStringLiteral("PageSize")), paper);
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        if (copies > 1)
            QCOMPARE(job->copies, std::optional<int>(copies));
        else
            QVERIFY2(!job->has(QStringLiteral("copies")), qPrintable(job->value(QStringLiteral("copies"))));
        QFile file(m_pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sent = file.readAll();
        QCOMPARE(CupsTestServer::spooledDocument(id), std::optional<QByteArray>(sent));
        QCOMPARE(*received, sent);
    }

    void refusals_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rejecting queue") << "Rejecting_Laser"
                                         << "Letter"
                                         << "Destination \"Rejecting_Laser\" is not accepting jobs.";
        QTest::newRow("unknown queue") << "No_Such_Queue"
                                       << "Letter"
                                       << "No such file or directory";
        QTest::newRow("paper the queue lacks") << "Filtered_Laser"
                                               << "Tabloid"
                                               << "The printer Filtered_Laser does not offer Tabloid paper.";
        QTest::newRow("SuperB on that queue") << "Filtered_Laser"
                                              << "SuperB"
                                              << "The printer Filtered_Laser does not offer SuperB paper.";
    }
    void refusals() {
        QFETCH(QString, queue);
        QFETCH(QString, paper);
        QFETCH(QString, expected);
        const int before = jobCount("Filtered_Laser");
        QCOMPARE(submissionRefusal(queue, m_pdf, paper), expected);
        QCOMPARE(jobCount("Filtered_Laser"), before);
    }

    // libcups keeps an old error text after a success: each failure must carry its own.
    void errorTextIsTheLatest() {
        const QString first = refusal(QStringLiteral("Rejecting_Laser"), m_pdf, {});
        QVERIFY(first.contains(QStringLiteral("not accepting jobs")));
        QVERIFY(TestSupport::await(CupsPrinting::printFile(QStringLiteral("LaserJet_4250"), m_pdf, 1, {})) >
                0);
        QCOMPARE(refusal(QStringLiteral("No_Such_Queue"), m_pdf, {}),
                 QStringLiteral("No such file or directory"));
    }

    // Paper the queue offers goes through; a queue without media is not checked.
    void offeredPaperIsSent_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("paper");
        QTest::newRow("A4 on the filtered queue") << "Filtered_Laser"
                                                  << "A4";
        QTest::newRow("Legal on the filtered queue") << "Filtered_Laser"
                                                     << "Legal";
        QTest::newRow("Tabloid on a raw queue") << "LaserJet_4250"
                                                << "Tabloid";
    }
    void offeredPaperIsSent() {
        QFETCH(QString, queue);
        QFETCH(QString, paper);
        QCOMPARE(Printers::lookUp(queue, paper).paperProblem, std::nullopt);
        const int id = TestSupport::await(
            CupsPrinting::printFile(queue, m_pdf, 1, CupsPrinting::trueSizeOptions(paper)));
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
    }

    // What a real printer's queue does to the job: an A4 sheet on a queue whose
    // default is Letter must reach the printer unscaled, where the sheet puts
    // the area, the right way round. Without the options the chain shrinks it
    // to fit Letter, which this check must notice.
    void trueSizeThroughFilterChain_data() {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("withOptions");
        QTest::newRow("portrait") << false << true;
        QTest::newRow("landscape") << true << true;
        QTest::newRow("portrait without the options is scaled") << false << false;
    }
    void trueSizeThroughFilterChain() {
        QFETCH(bool, landscape);
        QFETCH(bool, withOptions);
        const QString source = m_dir.filePath(QStringLiteral("mark.pdf"));
        const PdfFixture::LMarkPage page{612, 792, 0, 108, 144};
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeLMarkDocument({page})));
        SinglePagePrintJob job;
        job.pdfFile = source;
        job.paperSize = QStringLiteral("A4");
        job.paperWidth = landscape ? 11.69 : 8.27;
        job.paperHeight = landscape ? 8.27 : 11.69;
        job.isLandscape = landscape;
        job.selectionWidth = landscape ? 10.0 : 8.0;
        job.selectionHeight = landscape ? 8.0 : 10.0;
        job.outputFolder = m_dir.filePath(QStringLiteral("out"));
        QString paperPdf;
        int id = 0;
        const QString queue = qEnvironmentVariable("TAVREL_CUPS_FILTER_QUEUE");
        if (withOptions) {
            job.printer = queue;
            const SinglePagePrint::Result result = TestSupport::await(SinglePagePrint::run(job, false));
            id = result.jobId;
            paperPdf = result.paperPath;
        } else {
            job.printer = QStringLiteral("LaserJet_4250"); // a raw queue: only to build the sheet
            paperPdf = TestSupport::await(SinglePagePrint::run(job, false)).paperPath;
            id = TestSupport::await(CupsPrinting::printFile(queue, paperPdf, 1, {}));
        }
        QVERIFY(id > 0);
        const std::optional<CupsTestServer::JobRecord> record = CupsTestServer::waitForJobEnd(id);
        QVERIFY(record);
        QCOMPARE(record->stateText, QStringLiteral("completed"));
        const std::optional<QByteArray> printed = CupsTestServer::sinkOutput(queue, id);
        QVERIFY(printed && !printed->isEmpty());
        const QString printedPath = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(id));
        QVERIFY(PdfFixture::writeFile(printedPath, *printed));
        // Portrait: the area against the sheet's top-left corner, the mark where
        // the page has it. Landscape: the area turned a quarter turn clockwise
        // against the top-right corner: the mark's far edge lies the area's
        // height (8 in) less its distance from the page's top from the area's
        // left edge.
        PdfFixture::LMarkExpectation expected{PdfFixture::LMarkTurn::Upright, QPointF(page.left, page.top)};
        if (landscape) {
            const double areaLeft = 8.27 * 72 - 8 * 72;
            expected = {
                PdfFixture::LMarkTurn::QuarterRight,
                QPointF(areaLeft + 8 * 72 - page.top - PdfFixture::lMarkLegMm * 72 / 25.4, page.left)};
        }
        const PdfFixture::LMarkReading mark = PdfFixture::readLMark(printedPath, 1, expected);
        QVERIFY2(!mark.box.isNull(), qPrintable(mark.problem));
        qInfo("mark on the printed sheet: %s", qPrintable(PdfFixture::describeBox(mark.box)));
        QVERIFY2(mark.problem.isEmpty() == withOptions,
                 qPrintable(withOptions ? mark.problem : PdfFixture::describeBox(mark.box)));
        if (!withOptions) {
            const double bar = PdfFixture::pxFromMm(PdfFixture::lMarkBarMm);
            QVERIFY2(mark.box.width() < 0.92 * bar, qPrintable(PdfFixture::describeBox(mark.box)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCupsPrinting)
#include "tst_cups_printing.moc"
