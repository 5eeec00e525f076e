// Page-range printing with a choice of layers: the selected-pages document
// (preview and job alike) and the job the private CUPS server receives show
// exactly the chosen layers in every renderer, from the screen's state and from
// the command line's job; the console names the layers once per job.
#include "await.h"
#include "console_lines.h"
#include "cups_test_server.h"
#include "layer_picture.h"
#include "layer_renderers.h"
#include "mark_document.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_text.h"
#include "printing/page_range_job.h"
#include "printing/page_range_print.h"
#include "shop_session.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(LayerChoice)

namespace {

const QString rawQueue = QStringLiteral("LaserJet_4250");
constexpr int dpi = 36;

// Whether the document's content streams still carry the text, drawn or not.
bool contentCarries(const QString& path, const QByteArray& text) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                        path, QStringLiteral("-")});
    qpdf.waitForFinished(60000);
    return qpdf.readAllStandardOutput().contains(text);
}

// Every page of the document, in all four renderers, shows the chosen layers'
// content and nothing of the others; no text of a hidden layer is left.
void checkShowsOnly(const QString& path, int pages, const LayerChoice& choice) {
    QCOMPARE(PdfFixture::pdfinfoPageCount(path), pages);
    for (int page = 1; page <= pages; ++page) {
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            const QImage image = LayerRenderers::render(renderer, path, page, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            for (const LayerFixture::Region& region : LayerFixture::regions()) {
                // The selected-pages document carries the pages' content, not their annotations.
                const bool expected = choice.isOn(region.layer) && !region.annotation;
                QVERIFY2(LayerFixture::shows(image, region, dpi) == expected,
                         qPrintable(QStringLiteral("%1, page %2: %3 %4")
                                        .arg(renderer)
                                        .arg(page)
                                        .arg(region.layer, expected ? "missing" : "shown")));
            }
        }
    }
    const QString words = TestSupport::pdfText(path);
    QVERIFY(words.contains(QStringLiteral("ALWAYS")));
    for (const QString& layer : QStringList{"Size M", "Notes"})
        for (const QString& text : LayerFixture::textsOf(layer)) {
            QVERIFY2(words.contains(text) == choice.isOn(layer), qPrintable(text));
            QVERIFY2(contentCarries(path, text.toLatin1()) == choice.isOn(layer), qPrintable(text));
        }
}

QStringList selectedPagesFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("selected_pages_*"), QStringLiteral("calibrated_*")},
                                  QDir::Files);
}

} // namespace

class TestPageRangeLayers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pattern;
    std::optional<TestSupport::ShopSession> m_session; // its settings: no stored calibration

    QString folder(const QString& name) const { return m_dir.filePath(name); }

    static void choices() {
        QTest::addColumn<LayerChoice>("choice");
        QTest::newRow("Size M and Notes") << LayerChoice{{"Grid", "Seam allowance", "Size M", "Notes"}};
        QTest::newRow("Size L alone") << LayerChoice{{"Size L"}};
        QTest::newRow("Size S without seam allowance") << LayerChoice{{"Grid", "Size S"}};
        QTest::newRow("no layer at all") << LayerChoice{};
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace(TestSupport::ShopSession::Options{.home = false, .signIn = false});
        m_pattern = m_dir.filePath(QStringLiteral("pattern.pdf"));
        QVERIFY(PdfFixture::writeFile(m_pattern, LayerFixture::makeLayeredPdf(4)));
    }
    void cleanupTestCase() { m_session.reset(); }

    // The screen's state: the preview document of pages 2 to 3 and the job it
    // sends both show the choice; "Layers printed: ..." once, before the job.
    void rangeShowsAndPrintsTheChosenLayers_data() { choices(); }
    void rangeShowsAndPrintsTheChosenLayers() {
        QFETCH(LayerChoice, choice);
        const QString out = folder(QStringLiteral("state-%1").arg(QTest::currentDataTag()));
        QPointer<PageRangePrint> state =
            new PageRangePrint(m_pattern, QStringLiteral("doc-5"), 2, out, choice);
        int printsEnded = 0;
        connect(state, &PageRangePrint::printEnded, this, [&] { ++printsEnded; });
        QCOMPARE(state->layers(), std::optional<LayerChoice>(choice));
        state->setSelectedPrinter(Printer{rawQueue});
        QVERIFY(state->changeToText(QStringLiteral("3")));
        QVERIFY(QTest::qWaitFor([&] { return !state->isGeneratingPreview(); }, 30000));
        QCOMPARE(state->generatedRange(), std::optional<PageRange>({2, 3}));
        const QString preview = state->tempSelectedPagesFile();
        checkShowsOnly(preview, 2, choice);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(PdfFixture::pdfinfoBoxes(preview, 1)->width(), LayerFixture::pageWidth);
        QCOMPARE(PdfFixture::pdfinfoBoxes(preview, 1)->height(), LayerFixture::pageHeight);

        TestSupport::ConsoleLines console;
        state->print();
        QVERIFY(QTest::qWaitFor([&] { return printsEnded == 1; }, 30000));
        QVERIFY(console.lines().indexOf(choice.printedLine()) >= 0);
        QCOMPARE(console.matching(QStringLiteral("Layers printed: ")), QStringList{choice.printedLine()});
        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(state->lastJobId());
        QVERIFY(received);
        const QString receivedPath = folder(QStringLiteral("received-%1.pdf").arg(state->lastJobId()));
        QVERIFY(PdfFixture::writeFile(receivedPath, *received));
        checkShowsOnly(receivedPath, 2, choice);

        state->close();
        QVERIFY(QTest::qWaitFor([&] { return state.isNull(); }, 30000));
        QCOMPARE(selectedPagesFiles(out), QStringList());
    }

    // Without a choice the job carries the default configuration, applied as
    // a choice would be (a printer's renderer may not follow the
    // configuration, e.g. for a form's own layer), and the console names it.
    void noChoicePrintsTheDefaultLayers() {
        const QString out = folder(QStringLiteral("none"));
        QPointer<PageRangePrint> state = new PageRangePrint(m_pattern, QStringLiteral("doc-5"), 1, out);
        int printsEnded = 0;
        connect(state, &PageRangePrint::printEnded, this, [&] { ++printsEnded; });
        const LayerChoice defaults = LayerChoice::parse(QStringLiteral("Grid,Size S,Seam allowance"));
        // The defaults are read off this thread, by the first generation.
        QCOMPARE(state->layers(), std::nullopt);
        state->setSelectedPrinter(Printer{rawQueue});
        TestSupport::ConsoleLines console;
        state->updatePreviewIfMissing();
        QVERIFY(QTest::qWaitFor([&] { return !state->isGeneratingPreview(); }, 30000));
        QCOMPARE(state->layers(), std::optional<LayerChoice>(defaults));
        const QString preview = state->tempSelectedPagesFile();
        QVERIFY(!contentCarries(preview, "SIZEMTEXT")); // off by default: removed
        QFile file(preview);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray built = file.readAll();
        state->print();
        QVERIFY(QTest::qWaitFor([&] { return printsEnded == 1; }, 30000));
        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(state->lastJobId());
        QCOMPARE(received, std::optional<QByteArray>(built));
        QCOMPARE(console.matching(QStringLiteral("Layers printed")), QStringList{defaults.printedLine()});
        const QString receivedPath = folder(QStringLiteral("received-none.pdf"));
        QVERIFY(PdfFixture::writeFile(receivedPath, *received));
        checkShowsOnly(receivedPath, 1, defaults);
        state->close();
        QVERIFY(QTest::qWaitFor([&] { return state.isNull(); }, 30000));
    }

    // The command line's page-range job: the same document and line.
    void commandLineJobPrintsTheChosenLayers_data() { choices(); }
    void commandLineJobPrintsTheChosenLayers() {
        QFETCH(LayerChoice, choice);
        const QString out = folder(QStringLiteral("job-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(out));
        TestSupport::ConsoleLines console;
        const int id = TestSupport::await(PageRangeJob::print(m_pattern, PageRange{3, 4}, rawQueue,
                                                              QStringLiteral("Letter"), 1, out, choice));
        QVERIFY(id > 0);
        QCOMPARE(console.matching(QStringLiteral("Layers printed: ")), QStringList{choice.printedLine()});
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->value(QStringLiteral("PageSize")), QStringLiteral("Letter"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(id);
        QVERIFY(received);
        const QString receivedPath = folder(QStringLiteral("received-%1.pdf").arg(id));
        QVERIFY(PdfFixture::writeFile(receivedPath, *received));
        checkShowsOnly(receivedPath, 2, choice);
        QCOMPARE(selectedPagesFiles(out), QStringList()); // deleted once the server has it
    }

    // Without a choice the command line's job carries the default configuration too.
    void commandLineJobWithoutChoicePrintsTheDefaultLayers() {
        const QString out = folder(QStringLiteral("job-none"));
        QVERIFY(QDir().mkpath(out));
        TestSupport::ConsoleLines console;
        const int id = TestSupport::await(
            PageRangeJob::print(m_pattern, PageRange{1, 1}, rawQueue, QStringLiteral("Letter"), 1, out));
        QVERIFY(id > 0);
        const LayerChoice defaults = LayerChoice::parse(QStringLiteral("Grid,Size S,Seam allowance"));
        QCOMPARE(console.matching(QStringLiteral("Layers printed")), QStringList{defaults.printedLine()});
        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(id);
        QVERIFY(received);
        const QString receivedPath = folder(QStringLiteral("received-%1.pdf").arg(id));
        QVERIFY(PdfFixture::writeFile(receivedPath, *received));
        checkShowsOnly(receivedPath, 1, defaults);
        QCOMPARE(selectedPagesFiles(out), QStringList());
    }

    // A document without layers takes a choice as nothing to do.
    void documentWithoutLayersIsUnchanged() {
        const QString plain = folder(QStringLiteral("plain.pdf"));
        QVERIFY(PdfFixture::writeFile(plain, PdfFixture::makeSizedDocument({QSizeF(612, 792)})));
        const QString out = folder(QStringLiteral("plain"));
        QPointer<PageRangePrint> state =
            new PageRangePrint(plain, QStringLiteral("doc-5"), 1, out, LayerChoice{{"Size M"}});
        state->updatePreviewIfMissing();
        QVERIFY(QTest::qWaitFor([&] { return !state->isGeneratingPreview(); }, 30000));
        QVERIFY(!state->previewFailed());
        QCOMPARE(PdfFixture::pdfinfoPageCount(state->tempSelectedPagesFile()), 1);
        state->close();
        QVERIFY(QTest::qWaitFor([&] { return state.isNull(); }, 30000));
        QCOMPARE(selectedPagesFiles(out), QStringList());
    }
};

QTEST_MAIN(TestPageRangeLayers)
#include "tst_page_range_layers.moc"
