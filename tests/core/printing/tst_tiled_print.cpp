// Printing across several sheets through the private CUPS server: margins from
// the queue's media, true size through CUPS's filter chain, the command line's
// print --tiles.
#include "await.h"
#include "cups_test_server.h"
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "printing/calibration_store.h"
#include "printing/printers.h"
#include "printing/tiled_print.h"
#include "test_environment.h"
#include "tiles_command.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestTiledPrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_filterQueue;

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_filterQueue = qEnvironmentVariable("TAVREL_CUPS_FILTER_QUEUE");
        QVERIFY(!m_filterQueue.isEmpty());
    }

    // The generic PDF printer's PPD gives A4 an imageable area of 18 36 577 806
    // pt: 18 pt left and right, 36 pt top and bottom.
    void marginsFromTheQueue() {
        const std::optional<Tiling::PaperMargins> a4 =
            Printers::lookUp(m_filterQueue, QStringLiteral("A4")).margins;
        QVERIFY(a4);
        QVERIFY(a4->reported);
        const double tolerance = 0.05; // CUPS keeps hundredths of a millimetre
        QVERIFY2(std::abs(a4->left - 18) < tolerance, qPrintable(QString::number(a4->left)));
        QVERIFY2(std::abs(a4->top - 36) < tolerance, qPrintable(QString::number(a4->top)));
        QVERIFY(std::abs(a4->bottom - 36) < tolerance);
        QVERIFY(std::abs(a4->right - 18) < tolerance);
        // A raw queue says nothing about its media, an unknown one does not exist: the 5 mm rule.
        QCOMPARE(Printers::lookUp(QStringLiteral("LaserJet_4250"), QStringLiteral("A4")).margins,
                 std::nullopt);
        const Printers::QueueInfo unknown =
            Printers::lookUp(QStringLiteral("No_Such_Queue"), QStringLiteral("A4"));
        QCOMPARE(unknown.margins, std::nullopt);
        QVERIFY(!unknown.answered);
        const Tiling::PaperMargins fallback = Printers::marginsOrMinimum(unknown);
        QVERIFY(!fallback.reported);
        QCOMPARE(fallback.left, Tiling::millimetres(5));
    }

    // The sheets reach the printer at 100 %: the mark keeps its size, the
    // right way round, where the layout puts it on the sheet that carries it
    // (the printer's margins moved it). A printer with a stored calibration
    // gets every sheet corrected about the sheet's top-left corner, and its
    // lengths survive the filter chain.
    void trueSizeThroughFilterChain_data() {
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("along");
        QTest::newRow("no calibration") << 1.0 << 1.0;
        QTest::newRow("calibrated 98.5 % x 101.2 %") << 0.985 << 1.012;
    }
    void trueSizeThroughFilterChain() {
        QFETCH(double, across);
        QFETCH(double, along);
        TestSupport::IsolatedSettings settings;
        const bool calibrated = across != 1.0 || along != 1.0;
        if (calibrated)
            CalibrationStore::save(Printers::identity(m_filterQueue), QStringLiteral("A4"),
                                   ScaleCorrection{across, along});
        const QString source = m_dir.filePath(QStringLiteral("poster.pdf"));
        const PdfFixture::LMarkPage poster{30 * 72, 20 * 72, 0, 72, 72};
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeLMarkDocument({poster})));
        TiledPrintJob job;
        job.pdfFile = source;
        job.printer = m_filterQueue;
        job.paperSize = QStringLiteral("A4");
        job.settings.marks = false;
        job.settings.labels = false;
        job.outputFolder = m_dir.filePath(QStringLiteral("out"));
        TestSupport::DiagnosticCapture console;
        const TiledPrint::Result result = TestSupport::await(TiledPrint::run(job, false));
        QVERIFY(result.jobId > 0);
        QVERIFY(result.sheets > 1);
        QCOMPARE(result.calibration.has_value(), calibrated);
        QCOMPARE(console.contains(QStringLiteral("Printer calibration applied for ")), calibrated);
        // The tiles file stays as built, and the corrected copy is gone once sent.
        QCOMPARE(QDir(job.outputFolder).entryList({QStringLiteral("calibrated_*")}, QDir::Files),
                 QStringList());
        const std::optional<CupsTestServer::JobRecord> record = CupsTestServer::waitForJobEnd(result.jobId);
        QVERIFY(record);
        QCOMPARE(record->stateText, QStringLiteral("completed"));
        QCOMPARE(record->value(QStringLiteral("PageSize")), QStringLiteral("A4"));
        QCOMPARE(record->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        const std::optional<QByteArray> printed = CupsTestServer::sinkOutput(m_filterQueue, result.jobId);
        QVERIFY(printed && !printed->isEmpty());
        const QString printedPath = m_dir.filePath(QStringLiteral("printed.pdf"));
        QVERIFY(PdfFixture::writeFile(printedPath, *printed));
        QCOMPARE(PdfFixture::pdfinfoPageCount(printedPath), result.sheets);

        // Where the layout puts the mark's corner on the first sheet as read; a
        // landscape sheet is read turned a quarter turn anticlockwise, so on the
        // upright sheet the mark is turned clockwise against the top-right corner.
        const Tiling::TileLayout layout = TiledPrint::layoutFor(
            job, Printers::marginsOrMinimum(Printers::lookUp(m_filterQueue, QStringLiteral("A4"))));
        QCOMPARE(layout.landscape(), result.landscape);
        QCOMPARE(layout.sheetCount(), result.sheets);
        const QPointF corner = layout.sheetPoint(0, 0, QPointF(poster.left, poster.top));
        PdfFixture::LMarkExpectation expected{PdfFixture::LMarkTurn::Upright, corner, across, along};
        if (layout.landscape()) {
            const double uprightWidth = std::min(layout.sheetWidth(), layout.sheetHeight());
            const double leg = PdfFixture::lMarkLegMm * Tiling::pointsPerMillimetre;
            expected.turn = PdfFixture::LMarkTurn::QuarterRight;
            expected.at = QPointF(uprightWidth - corner.y() - leg, corner.x());
        }
        expected.at = QPointF(expected.at->x() * across, expected.at->y() * along);
        const PdfFixture::LMarkReading mark = PdfFixture::readLMark(printedPath, 1, expected);
        qInfo("mark on the printed sheet: %s (%s)", qPrintable(PdfFixture::describeBox(mark.box)),
              layout.landscape() ? "landscape" : "portrait");
        QVERIFY2(mark.problem.isEmpty(), qPrintable(mark.problem));
    }

    // print FILE --tiles: the whole page, the print command's paper, printer and copies.
    void printCommandWithTiles() {
        const QString source = m_dir.filePath(QStringLiteral("cli.pdf"));
        QVERIFY(
            PdfFixture::writeFile(source, PdfFixture::makePdf({PdfFixture::PageRecipe::sized(1700, 1200)})));
        QCommandLineParser parser;
        for (const char* name : {"page", "width", "height"})
            parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("V")});
        parser.addOption({QStringLiteral("landscape"), QString()});
        TilesCommand::addTileOptions(parser);
        QVERIFY(parser.parse({QStringLiteral("print"), QStringLiteral("--tiles"), QStringLiteral("--page"),
                              QStringLiteral("1"), QStringLiteral("--no-labels"), QStringLiteral("--map")}));
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QCOMPARE(TilesCommand::printTiles(parser, source, QStringLiteral("LaserJet_4250"),
                                          QStringLiteral("Letter"), 2, outStream, errStream),
                 0);
        outStream.flush();
        errStream.flush();
        const int id = out.trimmed().toInt();
        QVERIFY2(id > 0, qPrintable(out + err));
        const std::optional<CupsTestServer::JobRecord> record = CupsTestServer::waitForJobEnd(id);
        QVERIFY(record);
        QCOMPARE(record->copies, std::optional<int>(2));
        const std::optional<QByteArray> spooled = CupsTestServer::spooledDocument(id);
        QVERIFY(spooled);
        const QString path = m_dir.filePath(QStringLiteral("spooled.pdf"));
        QVERIFY(PdfFixture::writeFile(path, *spooled));
        // 1700 x 1200 pt on Letter: 4 x 2 portrait sheets (landscape would take 3 x 3) and the map.
        QCOMPARE(PdfFixture::pdfinfoPageCount(path), 9);

        // A refused job is a failure with CUPS's text.
        out.clear();
        err.clear();
        QCOMPARE(TilesCommand::printTiles(parser, source, QStringLiteral("Rejecting_Laser"),
                                          QStringLiteral("Letter"), 1, outStream, errStream),
                 1);
        errStream.flush();
        QVERIFY2(err.contains(QStringLiteral("Error during printing: ")) &&
                     err.contains(QStringLiteral("not accepting")),
                 qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestTiledPrint)
#include "tst_tiled_print.moc"
