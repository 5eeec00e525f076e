// tavrel-pdf print --pages against the private CUPS server: the job carries the
// selected pages and the true-size options; bad ranges send nothing.
#include "command_line.h"
#include "cups_test_server.h"
#include "mark_document.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_tool_run.h"
#include "queue_jobs.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

namespace {

using Run = TestSupport::ToolRun;

// Page n of the fixture is 600 + n + widthTag pt wide; a Letter page (612 pt)
// printed by another program on the shared server must not pass for ours.
constexpr double widthTag = 0.37;

// Tells this test's jobs from other programs' jobs on the shared server by the first page's width.
// It tries each of the 40 source widths with a window of ±0.01 pt. For example, a job holding
// pages 3 to 5 starts with a page 603.37 pt wide, which falls inside 603.36 to 603.38. A 612 pt
// Letter page never lands inside a window, because every window sits near a .37 fraction.
bool isOurs(const QByteArray& document) {
    // The bound of 40 matches the page count of the fixture written in initTestCase.
    for (int n = 1; n <= 40; ++n)
        if (CupsTestServer::firstPageWidthWithin(document, 600 + n + widthTag - 0.01,
                                                 600 + n + widthTag + 0.01))
            return true;
    return false;
}

} // namespace

// Runs `print --pages` as a separate process against the private CUPS server. It checks what
// reaches the queue, what is refused and which temporary files stay behind.
class TestPageRangeCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the 40-page fixture, written once in initTestCase and shared by every test.
    QString m_source;

    // Runs the tool with a home of its own, so that its documents folder is known.
    Run tool(const QStringList& arguments) {
        // The system environment is copied so that the tool keeps the rest of it and only HOME
        // changes.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        // Each run is given up to 60000 ms before runPdfTool stops waiting.
        return TestSupport::runPdfTool(arguments, env, 60000);
    }
    // Lists the selected-pages documents still in the tool's documents folder under the private
    // HOME. Both a successful print and a refusal must leave this list empty.
    QStringList leftOver() const {
        return QDir(m_dir.filePath(QStringLiteral("home/Documents/tavrel_docs")))
            .entryList({QStringLiteral("selected_pages_*")}, QDir::Files);
    }

private slots:
    // The order matters: the application and the server check come first, and HOME must exist
    // before any tool run.
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        // mkpath also succeeds when the folder already exists.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        m_source = m_dir.filePath(QStringLiteral("forty.pdf"));
        QList<QSizeF> sizes;
        // Forty pages of height 400, widths 601.37 to 640.37 pt.
        for (int n = 1; n <= 40; ++n)
            sizes.append(QSizeF(600 + n + widthTag, 400)); // as no other test's: never a paper width
        QVERIFY(PdfFixture::writeFile(m_source, PdfFixture::makeSizedDocument(sizes)));
    }

    // A from of 0 marks rows where parsing must fail; the test then expects nullopt.
    void parsePageRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("range") << "3-5" << 3 << 5;
        QTest::newRow("one page") << "7-7" << 7 << 7;
        QTest::newRow("spaces around") << " 3-5 " << 3 << 5;
        QTest::newRow("single number") << "3" << 0 << 0;
        QTest::newRow("negative") << "-3-5" << 0 << 0;
        QTest::newRow("letters") << "a-b" << 0 << 0;
        QTest::newRow("open end") << "3-" << 0 << 0;
    }
    void parsePageRange() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        const std::optional<PageRange> range = CommandLine::parsePageRange(text);
        // For "3-5" this expects {3, 5}. For "3", from is 0, so the expected value is nullopt.
        QCOMPARE(range, from ? std::optional<PageRange>({from, to}) : std::nullopt);
    }

    // Prints pages 3 to 5 on A4 through the raw queue and checks the job's options and its spooled
    // document.
    void printsTheSelectedPages() {
        // Jobs are counted only above this id, so earlier jobs on the shared server are ignored.
        const int before = CupsTestServer::highestJobId();
        const Run run =
            tool({"print", m_source, "--pages", "3-5", "--paper", "A4", "--printer", "LaserJet_4250"});
        QCOMPARE(run.exitCode, 0);
        bool ok = false;
        // On success the tool writes the job id on stdout; trimmed() drops the newline before the
        // number is parsed.
        const int id = run.out.trimmed().toInt(&ok);
        QVERIFY2(ok && id > 0, qPrintable(run.out + run.err));
        // What the refusals below rely on to find this program's jobs finds this one.
        const auto ofThisTest = [](const QByteArray& document) { return isOurs(document); };
        // Exactly one job of this program reached the queue since `before`, and it is the one
        // whose id was printed.
        QCOMPARE(CupsTestServer::jobsSince(QStringLiteral("LaserJet_4250"), before, ofThisTest),
                 QList<int>{id});
        // The job must have ended before its state and spooled document are read.
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->title, QStringLiteral("Tavrel Velquist"));
        // These three options carry the true-size printing: the paper is named, fitting is off and
        // scaling is none.
        QCOMPARE(job->value(QStringLiteral("PageSize")), QStringLiteral("A4"));
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        // The pages are selected inside the document itself, so no page-ranges option is passed to
        // the server.
        QVERIFY(!job->has(QStringLiteral("page-ranges")));
        const std::optional<QByteArray> spooled = CupsTestServer::spooledDocument(id);
        QVERIFY(spooled);
        const QString received = m_dir.filePath(QStringLiteral("received.pdf"));
        QVERIFY(PdfFixture::writeFile(received, *spooled));
        // A range of 3 to 5 gives 3 pages.
        QCOMPARE(PdfFixture::pdfinfoPageCount(received), 3);
        // Received page k copies source page k + 2. For k = 1 the width is 603.37 pt, which rounds
        // to 603 = 600 + 1 + 2.
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(qRound(PdfFixture::pdfinfoBoxes(received, page)->width()), 600 + page + 2);
        // The document was made in the documents folder and removed once the server had it.
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("home/Documents/tavrel_docs"))).exists());
        // The generated document was removed once the server had it.
        QCOMPARE(leftOver(), QStringList());
    }

    // Exit code 1 covers range checks and a refusing queue, and 2 covers argument errors. The
    // message only has to appear somewhere in stderr.
    void refusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString queue = QStringLiteral("LaserJet_4250");
        // 5 to 15 is 11 pages, one more than the 10 allowed.
        QTest::newRow("eleven pages")
            << QStringList{"--pages", "5-15", "--paper", "Letter", "--printer", queue} << 1
            << "Pages 5 to 15 are not a range of 1 to 10 pages of a document of 40 page(s).";
        // 45 is past the last of the 40 pages, even though 38 to 45 is only 8 pages.
        QTest::newRow("after the last page")
            << QStringList{"--pages", "38-45", "--paper", "Letter", "--printer", queue} << 1
            << "Pages 38 to 45 are not a range of 1 to 10 pages of a document of 40 page(s).";
        QTest::newRow("reversed") << QStringList{"--pages", "5-3", "--paper", "Letter", "--printer", queue}
                                  << 1 << "Pages 5 to 3 are not a range";
        // A text that is not FROM-TO fails at parsing, so the exit code is 2.
        QTest::newRow("not a range") << QStringList{"--pages", "five",      "--paper",
                                                    "Letter",  "--printer", queue}
                                     << 2 << "--pages must be FROM-TO";
        // --pages together with --page is an argument conflict.
        QTest::newRow("with an area")
            << QStringList{"--pages", "3-5", "--page", "2", "--paper", "Letter", "--printer", queue} << 2
            << "either --pages or --page";
        // The queue exists but refuses jobs, so the error comes back from the server at
        // submission.
        QTest::newRow("refusing queue")
            << QStringList{"--pages", "3-5", "--paper", "Letter", "--printer", "Rejecting_Laser"} << 1
            << "Error during printing: Destination \"Rejecting_Laser\" is not accepting jobs.";
    }
    void refusals() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const int before = CupsTestServer::highestJobId();
        // "print" and the fixture are placed in front of each row's arguments.
        const Run run = tool(QStringList{"print", m_source} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A refused run prints no job id.
        QVERIFY(run.out.isEmpty());
        // Only LaserJet_4250 is checked, even for the refusing-queue row; isOurs keeps other
        // programs' jobs out of the count.
        const auto ofThisTest = [](const QByteArray& document) { return isOurs(document); };
        QCOMPARE(CupsTestServer::jobsSince(QStringLiteral("LaserJet_4250"), before, ofThisTest),
                 QList<int>());
        QCOMPARE(leftOver(), QStringList());
    }

    // Legal and Tabloid pages print with their content on the papers the screen
    // offers for them; only a page larger than SuperB either way is sent blank.
    void largePagesKeepTheirContent_data() {
        // The page numbers index large.pdf. Page 2 is Legal, 3 is Tabloid, 4 is landscape Tabloid
        // and 5 is 14 x 20 in.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("blank");
        QTest::newRow("Legal on Legal") << 2 << "Legal" << false;
        QTest::newRow("Tabloid on Tabloid") << 3 << "Tabloid" << false;
        QTest::newRow("landscape Tabloid on Tabloid") << 4 << "Tabloid" << false;
        QTest::newRow("14 x 20 in on SuperB") << 5 << "SuperB" << true;
    }
    // Prints one large page on the named paper and compares the spooled page with a rendering of
    // the source page.
    void largePagesKeepTheirContent() {
        QFETCH(int, page);
        QFETCH(QString, paper);
        QFETCH(bool, blank);
        const QString source = m_dir.filePath(QStringLiteral("large.pdf"));
        // large.pdf is written by the first row only; later rows reuse it.
        if (!QFile::exists(source))
            QVERIFY(PdfFixture::writeFile(source,
                                          PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792),
                                                               PdfFixture::PageRecipe::sized(612, 1008),
                                                               PdfFixture::PageRecipe::sized(792, 1224),
                                                               PdfFixture::PageRecipe::sized(1224, 792),
                                                               PdfFixture::PageRecipe::sized(1008, 1440)})));
        // The page number is repeated, so page 3 gives the one-page range "3-3".
        const QString pages = QStringLiteral("%1-%1").arg(page);
        const Run run =
            tool({"print", source, "--pages", pages, "--paper", paper, "--printer", "LaserJet_4250"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        bool ok = false;
        const int id = run.out.trimmed().toInt(&ok);
        QVERIFY2(ok && id > 0, qPrintable(run.out + run.err));
        // The spooled document can be read only after the job has ended.
        QVERIFY(CupsTestServer::waitForJobEnd(id));
        const std::optional<QByteArray> spooled = CupsTestServer::spooledDocument(id);
        QVERIFY(spooled);
        const QString received = m_dir.filePath(QStringLiteral("large-received.pdf"));
        QVERIFY(PdfFixture::writeFile(received, *spooled));
        // A one-page range yields exactly one page.
        QCOMPARE(PdfFixture::pdfinfoPageCount(received), 1);
        // 18 dpi: every page width a whole number of pixels, so that the copy's
        // clip edge does not fall inside a pixel.
        const PdfFixture::Raster sent = PdfFixture::render(received, 1, 18);
        QVERIFY(!sent.isNull());
        // A blank page must have no non-white pixel anywhere. Any other page must match the source
        // rendering at the same 18 dpi pixel for pixel.
        if (blank)
            QCOMPARE(PdfFixture::nonWhitePixels(sent, 0, 0, sent.width, sent.height), 0);
        else
            QCOMPARE(PdfFixture::differingPixels(sent, PdfFixture::render(source, page, 18)), 0);
    }
};

// Builds main() without a GUI application.
QTEST_GUILESS_MAIN(TestPageRangeCli)
#include "tst_page_range_cli.moc"
