// The single-page print state without a screen, against real documents and the
// private CUPS server: the area's bounds on opening and in tile mode, the
// printer's margins the sheets wait for, and the values a job is sent with.
#include "console_lines.h"
#include "cups_test_server.h"
#include "mark_document.h"
#include "pdf_fixture.h"
#include "printing/current_page_print.h"
#include "queue_jobs.h"
#include "sample_sign_in.h"
#include "sandbox_client.h"
#include "test_environment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int timeout = 30000;
const QString rawQueue = QStringLiteral("LaserJet_4250");

} // namespace

class TestCurrentPagePrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::optional<SandboxClient> m_shop;

    QString page(double widthInches, double heightInches) {
        const QString path =
            m_dir.filePath(QStringLiteral("page-%1x%2.pdf").arg(widthInches).arg(heightInches));
        if (!QFileInfo::exists(path))
            PdfFixture::writeFile(
                path, PdfFixture::makeSizedDocument({QSizeF(widthInches * 72, heightInches * 72)}));
        return path;
    }

    // A state opened on the page, its page size and printers read.
    std::unique_ptr<CurrentPagePrint> open(const QString& file) {
        auto state = std::make_unique<CurrentPagePrint>(file, QStringLiteral("doc-42"), std::nullopt,
                                                        m_dir.filePath(QStringLiteral("out")));
        state->open();
        if (!QTest::qWaitFor([&] { return !state->_isLoading && !state->_isLoadingPrinters; }, timeout))
            return nullptr;
        return state;
    }

    static bool choose(CurrentPagePrint& state, const QString& printer) {
        for (int i = 0; i < state._printers.size(); ++i)
            if (state._printers.at(i).name == printer) {
                state.choosePrinter(i);
                return state._selectedPrinter && state._selectedPrinter->name == printer;
            }
        return false;
    }

private slots:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = SandboxClient::fromEnvironment().startInstance();
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        TestSupport::signInSample();
    }

    // Opening: Letter portrait, the area the page within the paper, the ratio line.
    void opening_data() {
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<double>("pageHeight");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("Letter page") << 8.5 << 11.0 << 8.5 << 11.0 << "0.7727272727272727";
        QTest::newRow("small page") << 4.0 << 5.0 << 4.0 << 5.0 << "0.8";
        QTest::newRow("wide page") << 11.0 << 8.5 << 8.5 << 8.5 << "1.2941176470588236";
        QTest::newRow("poster") << 20.0 << 30.0 << 8.5 << 11.0 << "0.6666666666666666";
    }
    void opening() {
        QFETCH(double, pageWidth);
        QFETCH(double, pageHeight);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, ratio);
        TestSupport::ConsoleLines console;
        auto state = open(page(pageWidth, pageHeight));
        QVERIFY(state);
        QCOMPARE(state->_paperSize, QStringLiteral("Letter"));
        QVERIFY(!state->_isLandscape);
        QCOMPARE(state->pageWidth(), pageWidth);
        QCOMPARE(state->_selectionWidth, width);
        QCOMPARE(state->_selectionHeight, height);
        QVERIFY(console.contains(QStringLiteral("Initializing PDF preview with ratio: ") + ratio));
        QVERIFY(state->_selectedPrinter.has_value());
    }

    // In tile mode the page alone bounds the area; leaving it brings the paper's bound back.
    void tileModeBounds_data() {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<double>("tiledWidth");
        QTest::addColumn<double>("tiledHeight");
        QTest::addColumn<double>("untiledWidth");
        QTest::addColumn<double>("untiledHeight");
        QTest::newRow("whole page stays") << false << "20"
                                          << "30" << 20.0 << 30.0 << 8.5 << 11.0;
        QTest::newRow("above the page") << false << "50"
                                        << "60" << 20.0 << 30.0 << 8.5 << 11.0;
        QTest::newRow("below the portrait minimum") << false << "1"
                                                    << "1" << 3.5 << 5.0 << 3.5 << 5.0;
        QTest::newRow("below the landscape minimum") << true << "1"
                                                     << "1" << 5.0 << 3.5 << 5.0 << 3.5;
        QTest::newRow("landscape paper bound") << true << "15"
                                               << "12" << 15.0 << 12.0 << 11.0 << 8.5;
    }
    void tileModeBounds() {
        QFETCH(bool, landscape);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(double, tiledWidth);
        QFETCH(double, tiledHeight);
        QFETCH(double, untiledWidth);
        QFETCH(double, untiledHeight);
        auto state = open(page(20, 30));
        QVERIFY(state);
        state->chooseOrientation(landscape);
        QSignalSpy rewritten(state.get(), &CurrentPagePrint::selectionRewritten);
        state->setTileMode(true);
        QCOMPARE(state->_selectionWidth, 20.0);
        QCOMPARE(state->_selectionHeight, 30.0);
        QCOMPARE(rewritten.count(), 1);
        state->changeWidthText(width);
        state->changeHeightText(height);
        QCOMPARE(state->_selectionWidth, tiledWidth);
        QCOMPARE(state->_selectionHeight, tiledHeight);
        state->changeWidthText(QStringLiteral("wide")); // no number: nothing changes
        QCOMPARE(state->_selectionWidth, tiledWidth);
        state->setTileMode(false);
        QCOMPARE(state->_selectionWidth, untiledWidth);
        QCOMPARE(state->_selectionHeight, untiledHeight);
    }

    // The sheets wait for the printer's margins, and wait again when printer or paper change.
    void sheetsWaitForMargins() {
        auto state = open(page(20, 30));
        QVERIFY(state);
        QVERIFY(choose(*state, rawQueue));
        QVERIFY(!state->tilePlan().waitingForMargins); // not in tile mode
        QVERIFY(!state->tilePlan().layout);
        QSignalSpy arrived(state.get(), &CurrentPagePrint::printerMarginsArrived);
        state->setTileMode(true);
        QVERIFY(state->tilePlan().waitingForMargins);
        QVERIFY(!state->tilePlan().layout);
        QTRY_VERIFY_WITH_TIMEOUT(state->_printerMargins.has_value(), timeout);
        QCOMPARE(arrived.count(), 1);
        CurrentPagePrint::TilePlan plan = state->tilePlan();
        QVERIFY(!plan.waitingForMargins);
        QVERIFY(plan.layout);
        QVERIFY(plan.layout->sheetCount() > 1);
        QVERIFY(plan.problem.isEmpty());

        QSignalSpy followed(state.get(), &CurrentPagePrint::printerOrPaperChanged);
        state->choosePaper(QStringLiteral("A4"));
        QCOMPARE(followed.count(), 1);
        QVERIFY(!state->_printerMargins);
        QVERIFY(state->tilePlan().waitingForMargins);
        QTRY_VERIFY_WITH_TIMEOUT(state->_printerMargins.has_value(), timeout);
        QCOMPARE(arrived.count(), 2);
        QVERIFY(state->tilePlan().layout);
    }

    // Copies below 1 send nothing and say so.
    void copiesBelowOne() {
        auto state = open(page(8.5, 11));
        QVERIFY(state);
        QSignalSpy messages(state.get(), &CurrentPagePrint::message);
        state->changeCopiesText(QStringLiteral("0"));
        QCOMPARE(state->_copies, 0);
        TestSupport::ConsoleLines console;
        state->print();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Please enter at least 1 copy."));
        QVERIFY(!state->_isPrinting);
        QVERIFY(console.matching(QStringLiteral("Printing started on")).isEmpty());
    }

    // The job uses the values of the press: changes made while it is under way
    // apply to the next job (a second press during it does nothing).
    void jobUsesTheValuesOfThePress_data() {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("one sheet") << false;
        QTest::newRow("several sheets") << true;
    }
    void jobUsesTheValuesOfThePress() {
        QFETCH(bool, tiled);
        auto state = open(page(8.5, 11));
        QVERIFY(state);
        QVERIFY(choose(*state, rawQueue));
        state->changeCopiesText(QStringLiteral("2"));
        state->changeWidthText(QStringLiteral("6"));
        state->changeHeightText(QStringLiteral("7"));
        if (tiled) {
            state->setTileMode(true);
            state->changeWidthText(QStringLiteral("8.5"));
            state->changeHeightText(QStringLiteral("11"));
            QTRY_VERIFY_WITH_TIMEOUT(state->_printerMargins.has_value(), timeout);
        }
        QSignalSpy ended(state.get(), &CurrentPagePrint::printEnded);
        QSignalSpy messages(state.get(), &CurrentPagePrint::message);
        TestSupport::ConsoleLines console;
        state->print();
        QVERIFY(state->_isPrinting);
        state->print(); // ignored
        state->chooseOrientation(true);
        state->choosePaper(QStringLiteral("A4"));
        state->changeCopiesText(QStringLiteral("5"));
        state->changeWidthText(QStringLiteral("4"));
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, timeout);
        QVERIFY(!state->_isPrinting);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Print job sent!"));
        QCOMPARE(console.matching(QStringLiteral("Printing started on ")),
                 QStringList{QStringLiteral("Printing started on ") + rawQueue});
        const int jobId = CupsTestServer::acceptedJobId(console.lines());
        QVERIFY(jobId > 0);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(jobId);
        QVERIFY(job);
        QCOMPARE(job->copies, std::optional<int>(2));
        QCOMPARE(job->value(QStringLiteral("PageSize")), QStringLiteral("Letter"));
        const std::optional<QByteArray> sent = CupsTestServer::spooledDocument(jobId);
        QVERIFY(sent);
        // Letter portrait as pressed, not A4 landscape as chosen afterwards.
        QVERIFY(CupsTestServer::firstPageWidthWithin(*sent, 611, 613));
        if (!tiled)
            QVERIFY(console.contains(QStringLiteral("PDF to print: 8.5 x 11.0 inches")));
    }
};

QTEST_GUILESS_MAIN(TestCurrentPagePrint)
#include "tst_current_page_print.moc"
