// tavrel-pdf printers and print against the private CUPS server: the same
// documents and options as the print screen, the job id on standard output.
#include "cups_test_server.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_tool_run.h"
#include "test_environment.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = TestSupport::ToolRun;
using TestSupport::runPdfTool;

// Returns the rest of the first line that starts with the prefix, or an empty string if none does;
// it reads the paths the tool prints on standard error.
QString after(const QString& text, const QString& prefix) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, so the spool comparison fails instead of stopping
    // the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPdfToolPrint : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Lives in m_dir, which is removed together with the test object.
    QString m_document;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        // A failed check in initTestCase stops the whole case, since every test needs the server.
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_document = m_dir.filePath(QStringLiteral("manual.pdf"));
        // Page 1 is Letter portrait, page 2 is 792 x 612 turned 90 degrees, and page 3 is 216
        // points, that is 3 inches, wide.
        QVERIFY(PdfFixture::writeFile(m_document,
                                      PdfFixture::makePdf({PdfFixture::PageRecipe::sized(612, 792),
                                                           PdfFixture::PageRecipe::sized(792, 612, 90),
                                                           PdfFixture::PageRecipe::sized(216, 792)})));
    }

    void printers() {
        const Run run = runPdfTool({QStringLiteral("printers")});
        QCOMPARE(run.exitCode, 0);
        // Print queues are listed first; the last two are marked as software queues, one of them
        // also as PDF.
        QCOMPARE(run.out, QStringLiteral("Filtered_Laser\nLaserJet_4250\nRejecting_Laser\nStopped_Inkjet\n"
                                         "Office_PDF (software, PDF)\nTeam_Fax (software)\n"));
    }

    void print_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("copies");
        // At 72 points per inch, an 8 x 6 inch area is 576 x 432 points.
        QTest::addColumn<QSizeF>("cropped"); // points
        QTest::newRow("portrait 8 x 6 on Letter")
            << QStringList{"--page", "1", "--width", "8", "--height", "6", "--paper", "Letter"} << "Letter"
            << 1 << QSizeF(576, 432);
        // A 6 x 8 area with --landscape gives the same 576 x 432 cropped page as the first row.
        QTest::newRow("landscape, two copies")
            << QStringList{"--page",  "1",      "--width",     "6",        "--height", "8",
                           "--paper", "Letter", "--landscape", "--copies", "2"}
            << "Letter" << 2 << QSizeF(576, 432);
        // Page 2 is shown turned, as 612 x 792, so 8.5 x 11 inches covers it as a 612 x 792 area.
        QTest::newRow("a page turned a quarter, as shown")
            << QStringList{"--page", "2", "--width", "8.5", "--height", "11", "--paper", "Letter"} << "Letter"
            << 1 << QSizeF(612, 792);
    }
    void print() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, paper);
        QFETCH(int, copies);
        QFETCH(QSizeF, cropped);
        const Run run = runPdfTool(QStringList{QStringLiteral("print"), m_document,
                                               QStringLiteral("--printer"), QStringLiteral("LaserJet_4250")} +
                                   arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Standard output must hold only the job id and a newline.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\n$")).match(run.out).hasMatch(),
                 qPrintable(run.out));
        const int id = run.out.trimmed().toInt();
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->title, QStringLiteral("Tavrel Velquist"));
        QCOMPARE(job->value(QStringLiteral("PageSize")), paper);
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        // Copies appear in the job record only when more than one was asked for.
        QCOMPARE(job->copies, copies > 1 ? std::optional<int>(copies) : std::nullopt);
        const QString paperPath = after(run.err, QStringLiteral("Paper PDF path: "));
        QVERIFY2(!paperPath.isEmpty(), qPrintable(run.err));
        // The spooled job must match the paper PDF the tool reports, byte for byte.
        QCOMPARE(CupsTestServer::spooledDocument(id), std::optional<QByteArray>(readAll(paperPath)));
        const std::optional<PdfFixture::PageBoxes> sheet = PdfFixture::pdfinfoBoxes(paperPath, 1);
        QVERIFY(sheet);
        // Every row prints on a Letter sheet, 612 x 792 points.
        QCOMPARE(QSizeF(sheet->width(), sheet->height()), QSizeF(612, 792));
        const std::optional<PdfFixture::PageBoxes> area =
            PdfFixture::pdfinfoBoxes(after(run.err, QStringLiteral("Cropped PDF path: ")), 1);
        QVERIFY(area);
        QCOMPARE(QSizeF(area->width(), area->height()), cropped);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QStringList area{"--page", "1", "--width", "8", "--height", "6"};
        // Exit code 2 marks rejected arguments, and 1 marks a failure with the page or the
        // printer.
        QTest::newRow("no printer") << (area + QStringList{"--paper", "Letter"}) << 2
                                    << "print needs --printer";
        QTest::newRow("unknown paper") << (area + QStringList{"--paper", "B5", "--printer", "LaserJet_4250"})
                                       << 2 << "print needs --paper NAME, one of: A4, Letter";
        QTest::newRow("no copies") << (area + QStringList{"--paper", "Letter", "--printer", "LaserJet_4250",
                                                          "--copies", "0"})
                                   << 2 << "Please enter at least 1 copy.";
        // Page 3 is exactly 3 inches wide, so both bounds of the allowed width are 3.0 and 4
        // inches is refused.
        QTest::newRow("wider than the page")
            << QStringList{"--page", "3",       "--width", "4",         "--height",
                           "6",      "--paper", "Letter",  "--printer", "LaserJet_4250"}
            << 2 << "the area must be from 3.0 to 3.0 inches wide";
        QTest::newRow("page out of range")
            << QStringList{"--page", "4",       "--width", "4",         "--height",
                           "6",      "--paper", "Letter",  "--printer", "LaserJet_4250"}
            << 1 << "page 4 is out of range";
        QTest::newRow("rejecting queue")
            << (area + QStringList{"--paper", "Letter", "--printer", "Rejecting_Laser"}) << 1
            << "Error during printing: Destination \"Rejecting_Laser\" is not "
               "accepting jobs.";
        QTest::newRow("paper the queue lacks")
            << (area + QStringList{"--paper", "Tabloid", "--printer", "Filtered_Laser"}) << 1
            << "Error during printing: The printer Filtered_Laser does not offer Tabloid paper.";
    }
    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run run = runPdfTool(QStringList{QStringLiteral("print"), m_document} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        // On refusal nothing is written to standard output, so no job id can be mistaken for
        // success.
        QCOMPARE(run.out, QString());
        // The last line, after the steps' console lines.
        const QString last = run.err.trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(last.startsWith(QStringLiteral("tavrel-pdf: ")) && last.contains(message),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestPdfToolPrint)
#include "tst_pdf_tool_print.moc"
