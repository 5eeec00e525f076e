// Every kind of job through filter-chain queues whose owner set, as a default,
// an option that changes where, how large, how turned or how many pages print
// (two and four pages a sheet, landscape, a border, booklet, mirroring, a
// position, odd pages only, fitting). The print server fills each option a job
// leaves out from those defaults: each job must arrive as it does on a plain
// queue, at true size, upright, with every page. Measured after the filter
// chain at 600 dpi.
#include "await.h"
#include "cups_test_server.h"
#include "gray_render.h"
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "pdf/calibration_sheet.h"
#include "pdf/opened_pdf.h"
#include "pdf/paper_sizes.h"
#include "pdf_fixture.h"
#include "printing/page_range_job.h"
#include "printing/print_submission.h"
#include "printing/single_page_print.h"
#include "printing/tiled_print.h"
#include "test_environment.h"

#include <QDate>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using PdfFixture::LMarkExpectation;
using PdfFixture::LMarkTurn;
using PdfFixture::pxFromPoints;

constexpr int dpi = PdfFixture::lMarkDpi;

enum class Kind { SinglePortrait, SingleLandscape, PageRange, Tiles, CalibrationSheet };

// How a page with the L mark must come out on the upright sheet: upright, a
// landscape page turned onto the portrait sheet by the print system (a quarter
// turn anticlockwise), the single-page job's landscape paper document turned by
// its /Rotate (clockwise); nothing for a sheet without the mark (a tile, the
// calibration sheet). Positions are pinned where the page is the sheet's size
// (checked on the plain queue).
using Expected = std::optional<LMarkExpectation>;

struct Printed {
    int pages = 0;
    QList<QRect> bounds; // the dark pixels' box of every page
    QList<QString> problems;
};

bool near(double actual, double expected) {
    return std::abs(actual - expected) <= PdfFixture::lMarkTolerancePx;
}

QList<Expected> expectations(Kind kind, int pages) {
    const LMarkExpectation upright{LMarkTurn::Upright}, left{LMarkTurn::QuarterLeft};
    switch (kind) {
    case Kind::SinglePortrait:
        return {LMarkExpectation{LMarkTurn::Upright, QPointF(72, 72)}};
    case Kind::SingleLandscape:
        return {LMarkExpectation{LMarkTurn::QuarterRight}};
    case Kind::PageRange: // A4 portrait (centred on Letter), Letter landscape, Letter turned by /Rotate 90
        return {upright, left, left};
    case Kind::Tiles: {
        QList<Expected> tiles(pages);
        if (!tiles.isEmpty())
            tiles[0] = upright; // the mark lies on the first sheet
        return tiles;
    }
    case Kind::CalibrationSheet:
        return {Expected{}};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestHostileQueues : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<CupsTestServer::OwnServer> m_server;
    QString m_portrait, m_landscape, m_range, m_tabloid, m_sheet;
    QHash<int, Printed> m_reference; // by kind, on the plain queue

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        return PdfFixture::writeFile(path, bytes) ? path : QString();
    }

    // The job of that kind on the queue; returns the server's job id.
    int submit(Kind kind, const QString& queue) {
        const QString out = m_dir.filePath(QStringLiteral("out"));
        switch (kind) {
        case Kind::SinglePortrait:
        case Kind::SingleLandscape: {
            const bool landscape = kind == Kind::SingleLandscape;
            SinglePagePrintJob job;
            job.pdfFile = landscape ? m_landscape : m_portrait;
            job.printer = queue;
            job.paperSize = QStringLiteral("Letter");
            job.paperWidth = landscape ? 11 : 8.5;
            job.paperHeight = landscape ? 8.5 : 11;
            job.isLandscape = landscape;
            job.selectionWidth = job.paperWidth;
            job.selectionHeight = job.paperHeight;
            job.outputFolder = out;
            job.useCalibration = false;
            return TestSupport::await(SinglePagePrint::run(job, false)).jobId;
        }
        case Kind::PageRange:
            return TestSupport::await(PageRangeJob::print(
                m_range, PageRange{1, 3}, queue, QStringLiteral("Letter"), 1, out, std::nullopt, false));
        case Kind::Tiles: {
            TiledPrintJob job;
            job.pdfFile = m_tabloid;
            job.documentName = QStringLiteral("Hostile");
            job.printer = queue;
            job.paperSize = QStringLiteral("Letter");
            job.settings.marks = false;
            job.settings.labels = false;
            job.settings.orientation = Tiling::Orientation::Portrait;
            job.margins = Tiling::PaperMargins{};
            job.useCalibration = false;
            job.date = QDate(2026, 1, 1);
            job.outputFolder = out;
            return TestSupport::await(TiledPrint::run(job, false)).jobId;
        }
        case Kind::CalibrationSheet: {
            PrintSubmission::Request request;
            request.document = m_sheet;
            request.printer = queue;
            request.paperSize = QStringLiteral("Letter");
            request.useCalibration = false;
            return TestSupport::await(PrintSubmission::submit(request)).jobId;
        }
        }
        return 0;
    }

    // What came out of the filter chain, measured page by page.
    Printed measure(Kind kind, const QString& queue) {
        Printed printed;
        const int id = submit(kind, queue);
        const std::optional<CupsTestServer::JobRecord> job =
            CupsTestServer::waitForJobEnd(id, 60000, m_server->server());
        if (!job || job->stateText != QLatin1String("completed")) {
            printed.problems << QStringLiteral("job %1 did not complete").arg(id);
            return printed;
        }
        const std::optional<QByteArray> sent = CupsTestServer::spooledDocument(id, m_server->spool());
        const std::optional<QByteArray> output =
            CupsTestServer::sinkOutput(queue, id, 60000, m_server->out());
        if (!sent || !output || output->isEmpty()) {
            printed.problems << QStringLiteral("job %1 left no output").arg(id);
            return printed;
        }
        const int sentPages = OpenedPdf::fromBytes(*sent, QStringLiteral("sent")).pageCount();
        printed.pages = OpenedPdf::fromBytes(*output, QStringLiteral("printed")).pageCount();
        if (printed.pages != sentPages)
            printed.problems << QStringLiteral("%1 pages printed, %2 sent").arg(printed.pages).arg(sentPages);
        const QList<Expected> expected = expectations(kind, printed.pages);
        for (int page = 1; page <= printed.pages; ++page) {
            const PdfFixture::GrayRaster image = PdfFixture::renderGray(*output, page, dpi);
            if (image.width != qRound(pxFromPoints(612)) || image.height != qRound(pxFromPoints(792)))
                printed.problems << QStringLiteral("page %1 is %2 x %3 px, not an upright Letter sheet")
                                        .arg(page)
                                        .arg(image.width)
                                        .arg(image.height);
            const QRect box = PdfFixture::darkBounds(image);
            printed.bounds << box;
            if (page - 1 < expected.size() && expected[page - 1]) {
                const QString problem = PdfFixture::checkLMark(image, box, *expected[page - 1]);
                if (!problem.isEmpty())
                    printed.problems << QStringLiteral("page %1: %2").arg(page).arg(problem);
            }
        }
        return printed;
    }

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        // A server of its own: the hostile queues would change every other test's printer list.
        qputenv("TAVREL_CUPS_HOSTILE", "1");
        m_server = std::make_unique<CupsTestServer::OwnServer>();
        qunsetenv("TAVREL_CUPS_HOSTILE");
        QVERIFY(m_server->started());
        // Before libcups is first used on any thread of this program.
        qputenv("CUPS_SERVER", m_server->server().toUtf8());
        QVERIFY(m_dir.isValid());
        using PdfFixture::LMarkPage;
        m_portrait = write(QStringLiteral("portrait.pdf"), PdfFixture::makeLMarkDocument({LMarkPage{}}));
        m_landscape =
            write(QStringLiteral("landscape.pdf"), PdfFixture::makeLMarkDocument({LMarkPage{792, 612}}));
        m_range = write(QStringLiteral("range.pdf"),
                        PdfFixture::makeLMarkDocument({LMarkPage{595.28, 841.89, 0, 90, 90},
                                                       LMarkPage{792, 612}, LMarkPage{792, 612, 90}}));
        m_tabloid =
            write(QStringLiteral("tabloid.pdf"), PdfFixture::makeLMarkDocument({LMarkPage{792, 1224}}));
        const std::optional<PaperSize> letter = findPaperSize(QStringLiteral("Letter"));
        QVERIFY(letter);
        m_sheet = write(QStringLiteral("sheet.pdf"),
                        CalibrationSheet::build(*letter, {QStringLiteral("Hostile"), QDate(2026, 1, 1)}));
        for (const QString& path : {m_portrait, m_landscape, m_range, m_tabloid, m_sheet})
            QVERIFY(!path.isEmpty());
    }

    void jobArrivesAsOnAPlainQueue_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("queue");
        // The queues tests/support/cups/private-cups-server makes with TAVREL_CUPS_HOSTILE=1.
        const QStringList hostile{"Hostile_Nup2_Portrait",  "Hostile_Nup2_Landscape", "Hostile_Nup4_Portrait",
                                  "Hostile_Nup4_Landscape", "Hostile_Orientation",    "Hostile_Landscape",
                                  "Hostile_Border",         "Hostile_Booklet",        "Hostile_Mirror",
                                  "Hostile_Position",       "Hostile_PageSet_Odd",    "Hostile_Fitplot",
                                  "Hostile_FitToPage",      "Hostile_Scaling_Fit"};
        const QList<std::pair<Kind, const char*>> kinds{{Kind::SinglePortrait, "single page, portrait"},
                                                        {Kind::SingleLandscape, "single page, landscape"},
                                                        {Kind::PageRange, "page range"},
                                                        {Kind::Tiles, "several sheets"},
                                                        {Kind::CalibrationSheet, "calibration sheet"}};
        for (const auto& [kind, name] : kinds) {
            // The plain queue first: it is the reference of its kind.
            QTest::addRow("%s on Filtered_Laser", name) << kind << QStringLiteral("Filtered_Laser");
            for (const QString& queue : hostile)
                QTest::addRow("%s on %s", name, qPrintable(queue)) << kind << queue;
        }
    }
    void jobArrivesAsOnAPlainQueue() {
        QFETCH(Kind, kind);
        QFETCH(QString, queue);
        const Printed printed = measure(kind, queue);
        QVERIFY2(printed.problems.isEmpty(), qPrintable(printed.problems.join(QStringLiteral("; "))));
        if (queue == QLatin1String("Filtered_Laser")) {
            m_reference.insert(static_cast<int>(kind), printed);
            return;
        }
        const auto reference = m_reference.constFind(static_cast<int>(kind));
        QVERIFY2(reference != m_reference.constEnd(), "the plain queue's row failed");
        QCOMPARE(printed.pages, reference->pages);
        for (int i = 0; i < printed.pages; ++i) {
            const QRect a = printed.bounds[i], b = reference->bounds[i];
            QVERIFY2(a.isNull() == b.isNull() && near(a.left(), b.left()) && near(a.top(), b.top()) &&
                         near(a.right(), b.right()) && near(a.bottom(), b.bottom()),
                     qPrintable(QStringLiteral("page %1: %2, on the plain queue %3")
                                    .arg(i + 1)
                                    .arg(PdfFixture::describeBox(a), PdfFixture::describeBox(b))));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostileQueues)
#include "tst_hostile_queues.moc"
