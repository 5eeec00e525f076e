// tavrel-pdf tiles: its options, what it writes, and the usage errors it refuses.
#include "pdf/tile_layout.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "test_environment.h"
#include "tiles_command.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Exit status and the text one TilesCommand::run call wrote to each stream.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs the command in-process with string-backed streams. Flushing before returning moves any
// buffered text into run.out and run.err.
Run tiles(const QStringList& arguments) {
    Run run;
    QTextStream out(&run.out), err(&run.err);
    run.status = TilesCommand::run(arguments, out, err);
    out.flush();
    err.flush();
    return run;
}

} // namespace

class TestTilesCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the one-page A0 source written in initTestCase and used by every test.
    QString m_pdf;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        // To look at the sheets: TAVREL_KEEP_OUTPUT=1 keeps the folder and names it.
        if (qEnvironmentVariableIsSet("TAVREL_KEEP_OUTPUT")) {
            // Keeping the folder lets the sheets be inspected after the run; its path is printed
            // once.
            m_dir.setAutoRemove(false);
            qInfo("output in %s", qPrintable(m_dir.path()));
        }
        m_pdf = m_dir.filePath(QStringLiteral("plan.pdf"));
        // A0 as 2384 x 3370 pt.
        QVERIFY(
            PdfFixture::writeFile(m_pdf, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(2384, 3370)})));
    }

    // Each row gives the options added after the source, the summary expected on stdout and the
    // output's page count. A0 (2384 x 3370 pt) on A4 gives 5 x 5 = 25 portrait sheets. --map adds
    // one page, giving 26. Landscape takes 4 x 7 = 28.
    void writesTheSheets_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("pages");
        QTest::newRow("whole A0 page on A4")
            << QStringList{"--paper", "A4"} << "25 sheets (5 x 5), portrait" << 25;
        QTest::newRow("with the map")
            << QStringList{"--paper", "A4", "--map"} << "26 sheets (5 x 5), portrait" << 26;
        QTest::newRow("landscape asked") << QStringList{"--paper", "A4", "--orientation", "landscape"}
                                         << "28 sheets (4 x 7), landscape" << 28;
        QTest::newRow("36 x 24 in on Letter")
            << QStringList{"--paper", "Letter", "--width", "36", "--height", "24"}
            << "15 sheets (5 x 3), portrait" << 15;
        QTest::newRow("fits one sheet")
            << QStringList{"--paper", "Letter", "--width", "7", "--height", "10", "--map"}
            << "1 sheet (1 x 1), portrait" << 1;
    }
    void writesTheSheets() {
        QFETCH(QStringList, options);
        QFETCH(QString, summary);
        QFETCH(int, pages);
        const QString out =
            m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_') + ".pdf");
        const Run run = tiles(QStringList{m_pdf, "--page", "1", "-o", out} + options);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out.trimmed(), summary);
        QCOMPARE(PdfFixture::pdfinfoPageCount(out), pages);
    }

    // Parses the tile options alone. The first argument "x" is only a positional placeholder, and
    // 12.5 is expected back as Tiling::millimetres(12.5).
    void optionsGiveSettings() {
        QCommandLineParser parser;
        TilesCommand::addTileOptions(parser);
        QVERIFY(
            parser.parse({"x", "--overlap", "12.5", "--no-marks", "--no-labels", "--skip-empty", "--map"}));
        Tiling::TileSettings expected;
        expected.overlap = Tiling::millimetres(12.5);
        expected.marks = false;
        expected.labels = false;
        expected.skipEmpty = true;
        expected.map = true;
        QCOMPARE(TilesCommand::parseTileOptions(parser), expected);
        // Reparsing with no options must give default TileSettings. Passing true as the second
        // argument turns the orientation to landscape.
        QVERIFY(parser.parse({"x"}));
        QCOMPARE(TilesCommand::parseTileOptions(parser), Tiling::TileSettings{});
        QCOMPARE(TilesCommand::parseTileOptions(parser, true).orientation, Tiling::Orientation::Landscape);
    }

    // Status 2 covers missing or malformed arguments. Status 1 covers well-formed ones the
    // document or paper cannot meet: a second page the one-page source lacks, or an overlap too
    // wide for A4.
    void refusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output") << QStringList{"--page", "1", "--paper", "A4"} << 2
                                   << "tiles needs -o OUT";
        QTest::newRow("no paper") << QStringList{"--page", "1", "-o", "x.pdf"} << 2
                                  << "tiles needs --paper NAME";
        QTest::newRow("unknown paper") << QStringList{"--page", "1", "--paper", "A3", "-o", "x.pdf"} << 2
                                       << "--paper must be one of: A4, Letter, Legal, Tabloid, SuperB";
        QTest::newRow("no page") << QStringList{"--paper", "A4", "-o", "x.pdf"} << 2 << "needs --page N";
        QTest::newRow("width alone") << QStringList{"--page",  "1",  "--width", "5",
                                                    "--paper", "A4", "-o",      "x.pdf"}
                                     << 2 << "give both --width and --height";
        QTest::newRow("bad overlap") << QStringList{"--page",    "1",   "--paper", "A4",
                                                    "--overlap", "ten", "-o",      "x.pdf"}
                                     << 2 << "--overlap must be a number of millimetres, not \"ten\"";
        QTest::newRow("bad orientation")
            << QStringList{"--page", "1", "--paper", "A4", "--orientation", "sideways", "-o", "x.pdf"} << 2
            << "--orientation must be auto, portrait or landscape";
        QTest::newRow("page out of range")
            << QStringList{"--page", "2", "--paper", "A4", "-o", "x.pdf"} << 1 << "page 2 is out of range";
        QTest::newRow("overlap too wide")
            << QStringList{"--page", "1", "--paper", "A4", "--overlap", "150", "-o", "x.pdf"} << 1
            << "An overlap of 150.0 mm leaves too little of the paper";
    }
    void refusals() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("x.pdf"));
        // The placeholder x.pdf becomes a path in the temporary folder, so the final check looks
        // at exactly where the command would have written.
        for (QString& argument : arguments)
            if (argument == QLatin1String("x.pdf"))
                argument = out;
        // The source comes first, as in writesTheSheets, so only the row's arguments differ.
        const Run run = tiles(QStringList{m_pdf} + arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.startsWith(QStringLiteral("tavrel-pdf: ")) && run.err.contains(message),
                 qPrintable(run.err));
        // No file exists after any refusal, so each one is refused before anything is written.
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestTilesCli)
#include "tst_tiles_cli.moc"
