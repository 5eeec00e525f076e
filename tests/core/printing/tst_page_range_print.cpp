// The page-range print state against real documents, the private CUPS server
// and a shop of its own: which values are taken, which document is generated
// and kept, what is printed and logged, and which files remain.
#include "await.h"
#include "console_lines.h"
#include "cups_test_server.h"
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "mark_document.h"
#include "pdf/paper_sizes.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "printing/page_range_print.h"
#include "printing/printers.h"
#include "queue_jobs.h"
#include "sample_sign_in.h"
#include "sandbox_client.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

#include <nlohmann/json.hpp>

namespace {

using TestSupport::await;

// Queue used for every job here except the refusing and filter-chain ones.
const QString rawQueue = QStringLiteral("LaserJet_4250");

// Source page n of the fixtures is (300 + n + widthTag) pt wide: a generated
// page tells by its width which source page it copies, and a job on the shared
// server tells by it that it came from this program (no paper is that wide).
constexpr double widthTag = 0.37;

// Same width test as the command-line test, but for widths of 300 + n + 0.37 pt. A job from this
// program matches one of the 40 windows of ±0.01 pt.
bool isOurs(const QByteArray& document) {
    for (int n = 1; n <= 40; ++n)
        if (CupsTestServer::firstPageWidthWithin(document, 300 + n + widthTag - 0.01,
                                                 300 + n + widthTag + 0.01))
            return true;
    return false;
}

// Page n is 300 + n + 0.37 pt wide and 400 pt high. For example, page 5 is 305.37 pt wide.
QList<QSizeF> numberedPages(int count) {
    QList<QSizeF> sizes;
    for (int n = 1; n <= count; ++n)
        sizes.append(QSizeF(300 + n + widthTag, 400));
    return sizes;
}

// The source page numbers a generated document holds.
QList<int> sourcePagesOf(const QString& path) {
    // Recovers each generated page's source page number from its width. 305.37 rounds to 305,
    // which gives page 5; a page whose boxes cannot be read gives -1.
    QList<int> pages;
    const int count = PdfFixture::pdfinfoPageCount(path);
    for (int page = 1; page <= count; ++page) {
        const std::optional<PdfFixture::PageBoxes> boxes = PdfFixture::pdfinfoBoxes(path, page);
        pages.append(boxes ? qRound(boxes->width()) - 300 : -1);
    }
    return pages;
}

// Inclusive list of page numbers; when from > to the list is empty.
QList<int> pageRun(int from, int to) {
    QList<int> pages;
    for (int n = from; n <= to; ++n)
        pages.append(n);
    return pages;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable or missing file gives an empty array, which callers treat as "no document".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList selectedPagesFiles(const QString& folder) {
    // Only the folder given to the state object is listed, and each test passes its own folder.
    return QDir(folder).entryList({QStringLiteral("selected_pages_*")}, QDir::Files);
}

// A state object with its messages recorded; closed (and waited for) when it goes.
class Session {
public:
    // Every session uses the document id "doc-42", which printsAndLogsTheGeneratedRange checks in
    // the action log. The state object is created with new, and its lifetime is followed through
    // the QPointer.
    Session(const QString& file, int initialPage, const QString& folder)
        : m_state(new PageRangePrint(file, QStringLiteral("doc-42"), initialPage, folder)) {
        // The state object is the connection's context, so the lambda is dropped when that object
        // is destroyed. The destructor waits for that destruction, so the lambda never runs after
        // the Session is gone.
        QObject::connect(m_state, &PageRangePrint::message, m_state, [this](const QString& text, int ms) {
            messages.append({text, ms});
        });
        // Counts every printEnded, which failedSubmissionShowsTheServersText shows is also emitted
        // after a failed submission.
        QObject::connect(m_state, &PageRangePrint::printEnded, m_state, [this] { ++printsEnded; });
    }
    // Closing in the destructor keeps a failing test from leaving a running state object or its
    // files behind.
    ~Session() { closeAndWait(); }
    // Copying is removed: the lambdas capture this, and two copies would both close the same
    // object.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PageRangePrint* operator->() const { return m_state; }
    PageRangePrint* get() const { return m_state; }

    // True once no preview is being generated. It is true at once if no generation was ever
    // started.
    bool waitIdle(int timeoutMs = 20000) {
        return QTest::qWaitFor([this] { return !m_state->isGeneratingPreview(); }, timeoutMs);
    }
    // Waits until at least count submissions have ended, for up to 30 s.
    bool waitPrinted(int count = 1) {
        return QTest::qWaitFor([&] { return printsEnded >= count; }, 30000);
    }
    // Closes and waits until the object has finished its work and gone.
    bool closeAndWait() {
        // An object that is already destroyed counts as closed.
        if (!m_state)
            return true;
        m_state->close();
        // The QPointer becomes null only when the object is destroyed, so this waits past close()
        // until the object's work is over.
        return QTest::qWaitFor([this] { return m_state.isNull(); }, 30000);
    }
    // Drops the durations and keeps the texts in the order they were emitted.
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& [text, ms] : messages)
            texts.append(text);
        return texts;
    }

    // Each message's text and its duration in ms, in the order they were emitted.
    QList<QPair<QString, int>> messages;
    int printsEnded = 0;

private:
    // Becomes null when the state object is destroyed, which closeAndWait relies on.
    QPointer<PageRangePrint> m_state;
};

// One step of typing: "from" or "to", and the field's whole new text.
using Steps = QList<QPair<QString, QString>>;

// Applies each step as a field's whole new text. Any field name other than "from" goes to To. When
// waitEach is set, each change is generated before the next one is typed.
void type(Session& session, const Steps& steps, bool waitEach) {
    for (const auto& [field, text] : steps) {
        if (field == QLatin1String("from"))
            session->changeFromText(text);
        else
            session->changeToText(text);
        if (waitEach)
            session.waitIdle();
    }
}

} // namespace

// Drives PageRangePrint against the 40-page fixture, the private CUPS server and a sandbox shop
// that records action logs.
class TestPageRangePrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source40;
    // Set in initTestCase; optional because the instance only exists once it has started.
    std::optional<SandboxClient> m_shop;

    // Each test writes into its own folder, so its file counts are not mixed with another test's
    // files.
    QString folder(const QString& name) const { return m_dir.filePath(name); }

    void signIn() { TestSupport::signInSample(); }

private slots:
    // The shop must be started before its origin can go into TAVREL_SERVICE_ORIGIN, which the code
    // under test reads.
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = SandboxClient::fromEnvironment().startInstance();
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        m_source40 = m_dir.filePath(QStringLiteral("forty.pdf"));
        QVERIFY(PdfFixture::writeFile(m_source40, PdfFixture::makeSizedDocument(numberedPages(40))));
    }

    // Start pages are clamped into 1 to 999999.
    void startPage_data() {
        QTest::addColumn<int>("initialPage");
        QTest::addColumn<int>("expected");
        QTest::newRow("page 7") << 7 << 7;
        QTest::newRow("zero starts at 1") << 0 << 1;
        QTest::newRow("negative starts at 1") << -4 << 1;
        QTest::newRow("highest page") << 999999 << 999999;
        QTest::newRow("above the highest page") << 1000000 << 999999;
    }
    // Both the static rule and a freshly built object are checked; From and To both begin at the
    // start page.
    void startPage() {
        QFETCH(int, initialPage);
        QFETCH(int, expected);
        QCOMPARE(PageRangePrint::startPage(initialPage), expected);
        Session session(m_source40, initialPage, folder("start"));
        QCOMPARE(session->fromPage(), expected);
        QCOMPARE(session->toPage(), expected);
    }

    // A range is valid when from ≥ 1, from ≤ to and it covers at most 10 pages. With a known count
    // it must end by the last page; a count of 0 lets it end as late as 999999.
    void validRange_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one page") << 7 << 7 << 120 << true;
        // 5 to 14 is exactly ten pages.
        QTest::newRow("ten pages") << 5 << 14 << 120 << true;
        QTest::newRow("eleven pages") << 5 << 15 << 120 << false;
        QTest::newRow("reversed") << 5 << 1 << 120 << false;
        QTest::newRow("from zero") << 0 << 3 << 120 << false;
        QTest::newRow("ends on the last page") << 31 << 40 << 40 << true;
        QTest::newRow("after the last page") << 38 << 41 << 40 << false;
        QTest::newRow("unknown count takes any page") << 38 << 45 << 0 << true;
        // 999990 to 999999 is ten pages ending on the highest page allowed.
        QTest::newRow("unknown count bound") << 999990 << 999999 << 0 << true;
        QTest::newRow("beyond the unknown count bound") << 999995 << 1000000 << 0 << false;
    }
    void validRange() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, count);
        QFETCH(bool, valid);
        QCOMPARE(PageRangePrint::isValidRange(from, to, count), valid);
    }

    // Texts pass through parsePageNumber and then isAcceptedValue. Only whole positive numbers
    // within the page count are taken, and any number is taken when the count is 0.
    void typedValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("number") << "12" << 40 << true;
        QTest::newRow("zero") << "0" << 40 << false;
        QTest::newRow("negative") << "-3" << 40 << false;
        QTest::newRow("letters") << "abc" << 40 << false;
        QTest::newRow("empty") << "" << 40 << false;
        QTest::newRow("fraction") << "2.5" << 40 << false;
        QTest::newRow("number then letters") << "4a" << 40 << false;
        QTest::newRow("after the last page") << "41" << 40 << false;
        QTest::newRow("last page") << "40" << 40 << true;
        QTest::newRow("unknown count") << "41" << 0 << true;
    }
    void typedValue() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, accepted);
        QCOMPARE(PageRangePrint::isAcceptedValue(PageRangePrint::parsePageNumber(text), count), accepted);
    }

    // Typing into From and To, one change after the other has been generated.
    void rangeChanges_data() {
        // Each row gives the steps, the From and To values shown afterwards, the source pages the
        // current document must hold and console lines that must appear.
        QTest::addColumn<bool>("countKnown");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<QList<int>>("generated");
        QTest::addColumn<QStringList>("lines");
        // The 15 is shown in To, but the document still holds the last valid range, 5 to 14.
        QTest::newRow("ten pages, then eleven refused")
            << true << Steps{{"from", "5"}, {"to", "14"}, {"to", "15"}} << 5 << 15 << pageRun(5, 14)
            << QStringList{"From page changed to 5 vs doc page count 40", "To page changed to 14",
                           "Updating preview for pages 5 to 15", "Invalid page range: from 5 to 15"};
        // To 1 is reversed and refused; 12 then gives 5 to 12, eight pages.
        QTest::newRow("12 typed into To")
            << true << Steps{{"from", "5"}, {"to", "1"}, {"to", "12"}} << 5 << 12 << pageRun(5, 12)
            << QStringList{"To page changed to 1", "Invalid page range: from 5 to 1", "To page changed to 12",
                           "Updating preview for pages 5 to 12"};
        // None of the texts is taken, so both fields stay at the start page 7. The empty text is
        // logged as "null", and 41 is past the 40 known pages.
        QTest::newRow("unusable From texts")
            << true << Steps{{"from", "0"}, {"from", "-3"}, {"from", "abc"}, {"from", ""}, {"from", "41"}}
            << 7 << 7 << pageRun(7, 7)
            << QStringList{"From page changed to 0 vs doc page count 40",
                           "From page changed to -3 vs doc page count 40",
                           "From page changed to null vs doc page count 40",
                           "From page changed to 41 vs doc page count 40"};
        // With the count unknown, 38 to 45 is accepted, but the generated document can only hold
        // the existing pages 38 to 40.
        QTest::newRow("38 to 45 before the count is known")
            << false << Steps{{"from", "38"}, {"to", "45"}} << 38 << 45 << pageRun(38, 40)
            << QStringList{"From page changed to 38 vs doc page count 0",
                           "Updating preview for pages 38 to 45"};
        // The fields show 9 and 5, while the document keeps 3 to 5.
        QTest::newRow("From after To keeps the last valid range")
            << true << Steps{{"from", "3"}, {"to", "5"}, {"from", "9"}} << 9 << 5 << pageRun(3, 5)
            << QStringList{"Invalid page range: from 9 to 5"};
    }
    void rangeChanges() {
        QFETCH(bool, countKnown);
        QFETCH(Steps, steps);
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        QFETCH(QList<int>, generated);
        QFETCH(QStringList, lines);
        // One folder per data row, named from its tag.
        const QString out = folder(QStringLiteral("changes-%1").arg(QTest::currentDataTag()));
        Session session(m_source40, 7, out);
        if (countKnown) {
            // Without this step the count stays 0, as the "vs doc page count 0" line shows.
            await(session->loadDocumentPageCount());
            QCOMPARE(session->docPageCount(), 40);
        }
        // The first preview (7 to 7) is finished before typing begins, so every later generation
        // comes from a step.
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        TestSupport::ConsoleLines console;
        type(session, steps, true);
        QCOMPARE(session->fromPage(), fromPage);
        QCOMPARE(session->toPage(), toPage);
        QVERIFY(!session->previewFailed());
        // generatedRange must agree with the document's first and last source pages.
        QCOMPARE(sourcePagesOf(session->tempSelectedPagesFile()), generated);
        QCOMPARE(session->generatedRange(), std::optional<PageRange>({generated.first(), generated.last()}));
        for (const QString& line : lines)
            QVERIFY2(console.lines().contains(line), qPrintable(line + "\n" + console.lines().join('\n')));
        // Only the current document is left; closing removes it too.
        QCOMPARE(selectedPagesFiles(out),
                 QStringList{QFileInfo(session->tempSelectedPagesFile()).fileName()});
        QVERIFY(session.closeAndWait());
        QCOMPARE(selectedPagesFiles(out), QStringList());
        // Closing never touches the source document.
        QVERIFY(QFile::exists(m_source40));
    }

    // Changes faster than generation: one runs, the latest waits, the rest are
    // dropped, and the preview ends on the last range.
    void rapidChangesEndOnTheLastRange() {
        const QString out = folder(QStringLiteral("rapid"));
        Session session(m_source40, 1, out);
        await(session->loadDocumentPageCount());
        TestSupport::ConsoleLines console;
        // The first preview (1 to 1) starts, then nine To changes and one From change arrive
        // without any waiting.
        session->updatePreviewIfMissing();
        for (int to = 2; to <= 10; ++to)
            session->changeToText(QString::number(to));
        session->changeFromText(QStringLiteral("4"));
        // The changes leave generation still running.
        QVERIFY(session->isGeneratingPreview());
        QVERIFY(session.waitIdle());
        QCOMPARE(session->generatedRange(), std::optional<PageRange>({4, 10}));
        QCOMPARE(sourcePagesOf(session->tempSelectedPagesFile()), pageRun(4, 10));
        // The first generation and the last range; everything between was overtaken while waiting.
        const QStringList generations = console.matching(QStringLiteral("Generating PDF for pages"));
        // Exactly two generations ran: 1 to 1, then 4 to 10.
        QCOMPARE(generations.size(), 2);
        QCOMPARE(generations.last(), QStringLiteral("Generating PDF for pages 4 to 10"));
        // The overtaken ranges left no files.
        QCOMPARE(selectedPagesFiles(out).size(), 1);
        QVERIFY(session.closeAndWait());
        QCOMPARE(selectedPagesFiles(out), QStringList());
    }

    // A generation still running when the screen goes deletes its own file.
    void generationEndingAfterCloseLeavesNoFile() {
        const QString out = folder(QStringLiteral("late"));
        Session session(m_source40, 3, out);
        // The preview of 3 to 3 starts, and changing To to 8 queues 3 to 8; the close follows
        // while generation is still running.
        session->updatePreviewIfMissing();
        session->changeToText(QStringLiteral("8"));
        QVERIFY(session->isGeneratingPreview());
        QVERIFY(session.closeAndWait());
        QCOMPARE(selectedPagesFiles(out), QStringList());
    }

    void failedGenerationShowsAndDoesNotRetryByItself() {
        const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
        // The file begins like a PDF but cannot be read as one.
        QVERIFY(PdfFixture::writeFile(broken, QByteArray("%PDF-1.7\nthis is not a document\n")));
        const QString out = folder(QStringLiteral("failed"));
        // Page 2 gives the range 2 to 2, which the failure message names.
        Session session(broken, 2, out);
        TestSupport::ConsoleLines console;
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        QVERIFY(session->previewFailed());
        QCOMPARE(console.matching(QStringLiteral("Failed to generate the preview of pages 2 to 2: ")).size(),
                 1);
        // Redrawing does not start it again.
        session->updatePreviewIfMissing();
        QVERIFY(!session->isGeneratingPreview());
        // The failure is not retried on its own, so "Updating preview" was logged only once.
        QCOMPARE(console.matching(QStringLiteral("Updating preview")).size(), 1);
        session->setSelectedPrinter(Printer{rawQueue});
        session->print();
        // With a failed preview, Print is refused even though a printer is selected.
        QCOMPARE(session.messageTexts(), QStringList{"Preview not ready or failed."});
        // The next accepted change tries again, and succeeds once the file is readable.
        QVERIFY(QFile::copy(m_source40, broken + ".new"));
        QVERIFY(QFile::remove(broken));
        QVERIFY(QFile::rename(broken + ".new", broken));
        // To 4 is accepted, giving 2 to 4, and generation runs again.
        session->changeToText(QStringLiteral("4"));
        QVERIFY(session.waitIdle());
        QVERIFY(!session->previewFailed());
        QCOMPARE(sourcePagesOf(session->tempSelectedPagesFile()), pageRun(2, 4));
    }

    void printRefusals_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("waitForPreview");
        QTest::addColumn<QString>("message");
        // An empty printer name leaves no printer selected.
        QTest::newRow("no printer") << QString() << 3 << true << "Please select a printer.";
        // Print is pressed while the first preview is still generating.
        QTest::newRow("first preview still generating")
            << rawQueue << 3 << false << "Preview not ready or failed.";
        // The range starts at 45, past the fixture's 40 pages.
        QTest::newRow("range after the last page") << rawQueue << 45 << true << "The document has 40 pages.";
    }
    void printRefusals() {
        QFETCH(QString, printer);
        QFETCH(int, page);
        QFETCH(bool, waitForPreview);
        QFETCH(QString, message);
        Session session(m_source40, page, folder(QStringLiteral("refusals")));
        if (!printer.isEmpty())
            session->setSelectedPrinter(Printer{printer});
        session->updatePreviewIfMissing();
        if (waitForPreview)
            QVERIFY(session.waitIdle());
        const int before = CupsTestServer::highestJobId();
        // Empty when the document is not there yet; then only the width test identifies jobs.
        const QByteArray current = readAll(session->tempSelectedPagesFile());
        session->print();
        QCOMPARE(session.messageTexts(), QStringList{message});
        // No submission begins, printEnded is never emitted and no job id is recorded.
        QVERIFY(!session->isSubmitting());
        QCOMPARE(session.printsEnded, 0);
        QCOMPARE(session->lastJobId(), 0);
        // Refused at the press: no submission began (a job is sent only by one, which
        // shows from the press on), so none can reach the server later.
        const auto ofThisTest = [&](const QByteArray& document) {
            // A job counts as this test's when it carries the width tag or the exact bytes of the
            // current document. An empty current is excluded so that it cannot match.
            return isOurs(document) || (!current.isEmpty() && document == current);
        };
        QCOMPARE(CupsTestServer::jobsSince(rawQueue, before, ofThisTest), QList<int>());
    }

    // Print sends the last generated document with the paper chosen when it was
    // pressed, and logs the range that document holds.
    void printsAndLogsTheGeneratedRange_data() {
        // loggedFrom and loggedTo are the range the sent document holds, which can differ from
        // what the fields show.
        QTest::addColumn<bool>("countKnown");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("loggedFrom");
        QTest::addColumn<int>("loggedTo");
        QTest::newRow("pages 3 to 5") << true << Steps{{"from", "3"}, {"to", "5"}} << "Letter" << 3 << 5;
        // From 9 is refused after 3 to 5, so pages 3 to 5 are printed and logged.
        QTest::newRow("From typed after the range")
            << true << Steps{{"from", "3"}, {"to", "5"}, {"from", "9"}} << "Letter" << 3 << 5;
        // With the count unknown, 38 to 45 is generated as 38 to 40, and the log names 38 to 40.
        QTest::newRow("38 to 45 of 40 pages")
            << false << Steps{{"from", "38"}, {"to", "45"}} << "Letter" << 38 << 40;
        // The paper changes to A4 after the preview exists.
        QTest::newRow("paper changed after the preview")
            << true << Steps{{"from", "3"}, {"to", "5"}} << "A4" << 3 << 5;
    }
    void printsAndLogsTheGeneratedRange() {
        QFETCH(bool, countKnown);
        QFETCH(Steps, steps);
        QFETCH(QString, paper);
        QFETCH(int, loggedFrom);
        QFETCH(int, loggedTo);
        // Reset the shop and sign in, so that the log holds exactly this print's entry.
        m_shop->reset();
        signIn();
        Session session(m_source40, 7, folder(QStringLiteral("print")));
        // Printers are fetched before one is selected.
        await(session->fetchPrinters());
        session->setSelectedPrinter(Printer{rawQueue});
        if (countKnown)
            await(session->loadDocumentPageCount());
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        type(session, steps, true);
        // Path of the document that was generated; the paper change below must not replace it.
        const QString printed = session->tempSelectedPagesFile();
        TestSupport::ConsoleLines console;
        // Only the paper of the job changes; the document is not generated again.
        session->setPaperSize(paper);
        QVERIFY(console.matching(QStringLiteral("Generating PDF")).isEmpty()); // no regeneration
        QCOMPARE(session->tempSelectedPagesFile(), printed);
        const QByteArray sent = readAll(printed);

        session->print();
        // Submitting is reported right after the press.
        QVERIFY(session->isSubmitting());
        QVERIFY(session.waitPrinted());
        // Exactly these two messages, in order, shown for 2000 and 4000 ms.
        QCOMPARE(session.messages,
                 (QList<QPair<QString, int>>{{"Sending to printer: " + rawQueue + "...", 2000},
                                             {"Print job sent!", 4000}}));
        const int id = session->lastJobId();
        QVERIFY(id > 0);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(id);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(job->title, QStringLiteral("Tavrel Velquist"));
        // The PageSize is the paper chosen at the press, including A4 set after the preview.
        QCOMPARE(job->value(QStringLiteral("PageSize")), paper);
        QCOMPARE(job->value(QStringLiteral("fit-to-page")), QStringLiteral("false"));
        QCOMPARE(job->value(QStringLiteral("print-scaling")), QStringLiteral("none"));
        QVERIFY(!job->has(QStringLiteral("page-ranges")));
        // Copies is either absent or 1.
        QVERIFY(!job->copies || *job->copies == 1);
        // The server received the generated file byte for byte.
        QCOMPARE(CupsTestServer::spooledDocument(id), std::optional<QByteArray>(sent));
        QCOMPARE(sourcePagesOf(printed), pageRun(loggedFrom, loggedTo));

        const nlohmann::json logs = m_shop->actionLogs();
        QCOMPARE(logs.size(), 1u);
        QCOMPARE(QString::fromStdString(logs[0].at("action").get<std::string>()),
                 QStringLiteral("PRINT_MULTIPLE"));
        QCOMPARE(QString::fromStdString(logs[0].at("document_id").get<std::string>()),
                 QStringLiteral("doc-42"));
        // nlohmann::json sorts object keys, so both dumps list the keys in the same order. The
        // comparison also catches a value of the wrong type, such as "3" in place of 3.
        const nlohmann::json expected = {{"printer", rawQueue.toStdString()},
                                         {"paper_size", paper.toStdString()},
                                         {"from_page", loggedFrom},
                                         {"to_page", loggedTo}};
        QCOMPARE(QString::fromStdString(logs[0].at("details").dump()),
                 QString::fromStdString(expected.dump()));
        // Checks that from_page is stored as an integer.
        QVERIFY(logs[0].at("details").at("from_page").is_number_integer());
    }

    void secondPressDuringSubmissionSendsNothing() {
        m_shop->reset();
        Session session(m_source40, 2, folder(QStringLiteral("double")));
        session->setSelectedPrinter(Printer{rawQueue});
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        const int before = CupsTestServer::highestJobId();
        const QByteArray sent = readAll(session->tempSelectedPagesFile());
        // A second press arrives while the first submission is running.
        session->print();
        session->print();
        QVERIFY(session.waitPrinted());
        // The first has ended and no second submission runs: a second press had
        // started one as the first ended.
        QVERIFY(!session->isSubmitting());
        QCOMPARE(session.printsEnded, 1);
        // Jobs are matched by the exact bytes of the document sent.
        const auto carriesTheDocument = [&](const QByteArray& document) { return document == sent; };
        QCOMPARE(CupsTestServer::jobsSince(rawQueue, before, carriesTheDocument),
                 QList<int>{session->lastJobId()});
        // Only one submission showed its sending message.
        QCOMPARE(session.messageTexts().filter(QStringLiteral("Sending to printer: ")).size(), 1);
    }

    // The refusing queue fails the submission; printEnded is still emitted, so waitPrinted
    // returns.
    void failedSubmissionShowsTheServersText() {
        Session session(m_source40, 2, folder(QStringLiteral("rejected")));
        session->setSelectedPrinter(Printer{QStringLiteral("Rejecting_Laser")});
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        TestSupport::ConsoleLines console;
        session->print();
        QVERIFY(session.waitPrinted());
        const QString text = QStringLiteral("Error during printing: Destination \"Rejecting_Laser\" is not "
                                            "accepting jobs.");
        // The last message is the error text from the server.
        QCOMPARE(session.messageTexts().last(), text);
        QVERIFY(console.contains(text));
        QVERIFY(!session->isSubmitting());
        QVERIFY(QFile::exists(session->tempSelectedPagesFile())); // Print can be pressed again
    }

    // A new range during a submission: the job keeps its file until the server has it.
    void rangeChangeDuringSubmission() {
        const QString out = folder(QStringLiteral("replacing"));
        Session session(m_source40, 4, out);
        session->setSelectedPrinter(Printer{rawQueue});
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        // The document for 4 to 4, and its bytes as sent.
        const QString first = session->tempSelectedPagesFile();
        const QByteArray sent = readAll(first);
        session->print();
        // changeToText reports that 6 was accepted, giving the range 4 to 6.
        QVERIFY(session->changeToText(QStringLiteral("6")));
        QVERIFY(session->isGeneratingPreview());
        QVERIFY(QFile::exists(first)); // released, but the submission still reads it
        QVERIFY(session.waitPrinted());
        QVERIFY(session.waitIdle());
        // The job holds the first document, not the one for 4 to 6.
        QCOMPARE(CupsTestServer::spooledDocument(session->lastJobId()), std::optional<QByteArray>(sent));
        // The first document is deleted only once the submission has ended.
        QVERIFY(!QFile::exists(first));
        QCOMPARE(sourcePagesOf(session->tempSelectedPagesFile()), pageRun(4, 6));
        QCOMPARE(selectedPagesFiles(out),
                 QStringList{QFileInfo(session->tempSelectedPagesFile()).fileName()});
    }

    // Closing during a submission: the job is made from the file, which goes afterwards.
    void closeDuringSubmission() {
        const QString out = folder(QStringLiteral("closing"));
        Session session(m_source40, 4, out);
        session->setSelectedPrinter(Printer{rawQueue});
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        const QString file = session->tempSelectedPagesFile();
        const QByteArray sent = readAll(file);
        // A QPointer of its own, so the test can follow the object's destruction directly.
        QPointer<PageRangePrint> state = session.get();
        int jobId = 0;
        // The lambda runs when printEnded is emitted, while the object still exists, and stores
        // the job id for the checks after it is gone.
        QObject::connect(state, &PageRangePrint::printEnded, [&] { jobId = state->lastJobId(); });
        state->print();
        QVERIFY(state->isSubmitting());
        // Close is pressed while the submission is still running.
        state->close();
        QVERIFY(QFile::exists(file)); // the submission still reads it
        QVERIFY(QTest::qWaitFor([&] { return state.isNull(); }, 30000));
        QVERIFY(jobId > 0);
        const std::optional<CupsTestServer::JobRecord> job = CupsTestServer::waitForJobEnd(jobId);
        QVERIFY(job);
        QCOMPARE(job->stateText, QStringLiteral("completed"));
        QCOMPARE(CupsTestServer::spooledDocument(jobId), std::optional<QByteArray>(sent));
        QVERIFY(!QFile::exists(file));
        // Neither the sent document nor any other selected-pages file remains.
        QCOMPARE(selectedPagesFiles(out), QStringList());
        // Messages after the close are not shown.
        QVERIFY(!session.messageTexts().contains(QStringLiteral("Print job sent!")));
    }

    // Pages 3 to 5 through the queue that runs CUPS's filter chain keep their
    // scale on paper of another size, centred on the sheet, upright; without
    // the three options the chain shrinks them.
    void trueSizeThroughFilterChain_data() {
        // The source page size, the paper, and whether the three true-size options are sent.
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("withOptions");
        QTest::newRow("A4 pages on Letter") << QSizeF(595.28, 841.89) << "Letter" << true;
        QTest::newRow("Letter pages on A4") << QSizeF(612, 792) << "A4" << true;
        QTest::newRow("A4 pages on Letter with the paper alone are shrunk")
            << QSizeF(595.28, 841.89) << "Letter" << false;
        QTest::newRow("Letter pages on A4 with the paper alone are shrunk")
            << QSizeF(612, 792) << "A4" << false;
    }
    void trueSizeThroughFilterChain() {
        QFETCH(QSizeF, page);
        QFETCH(QString, paper);
        QFETCH(bool, withOptions);
        // The filter-chain queue comes from the environment and must be set.
        const QString queue = qEnvironmentVariable("TAVREL_CUPS_FILTER_QUEUE");
        QVERIFY(!queue.isEmpty());
        const QString source = m_dir.filePath(QStringLiteral("marks.pdf"));
        const PdfFixture::LMarkPage markPage{page.width(), page.height(), 0, 72, 72};
        // Six identical marked pages; the range 3 to 5 takes three of them.
        QVERIFY(PdfFixture::writeFile(
            source, PdfFixture::makeLMarkDocument(QList<PdfFixture::LMarkPage>(6, markPage))));
        // Starting at page 3 and changing To to 5 makes the range 3 to 5.
        Session session(source, 3, folder(QStringLiteral("true-size")));
        session->setSelectedPrinter(Printer{queue});
        session->setPaperSize(paper);
        session->changeToText(QStringLiteral("5"));
        QVERIFY(session.waitIdle());
        QCOMPARE(session->generatedRange(), std::optional<PageRange>({3, 5}));
        int id = 0;
        if (withOptions) {
            session->print();
            QVERIFY(session.waitPrinted());
            id = session->lastJobId();
        } else {
            // The paper alone, without fit-to-page=false and print-scaling=none.
            const CupsPrinting::PrintOptions paperOnly{{QStringLiteral("PageSize"), paper}};
            // This bypasses the state object and sends the same generated file with PageSize only.
            id = await(CupsPrinting::printFile(queue, session->tempSelectedPagesFile(), 1, paperOnly));
        }
        QVERIFY(id > 0);
        const std::optional<CupsTestServer::JobRecord> record = CupsTestServer::waitForJobEnd(id);
        QVERIFY(record);
        QCOMPARE(record->stateText, QStringLiteral("completed"));
        const std::optional<QByteArray> output = CupsTestServer::sinkOutput(queue, id);
        QVERIFY(output && !output->isEmpty());
        const QString printedPath = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(id));
        QVERIFY(PdfFixture::writeFile(printedPath, *output));
        // Three pages in, three sheets out.
        QCOMPARE(PdfFixture::pdfinfoPageCount(printedPath), 3);
        // The page's centre on the sheet's centre.
        const std::optional<PaperSize> sheet = findPaperSize(paper);
        QVERIFY(sheet);
        // Sheet sizes times 72 are in points. For an A4 page on Letter the page is offset (612 −
        // 595.28) / 2 = 8.36 pt across and (792 − 841.89) / 2 = −24.945 pt down, and the mark's
        // own offset is added to that.
        const QPointF at((sheet->width * 72 - page.width()) / 2 + markPage.left,
                         (sheet->height * 72 - page.height()) / 2 + markPage.top);
        // Every sheet must show the mark upright at the centred position.
        for (int n = 1; n <= 3; ++n) {
            const PdfFixture::LMarkReading mark =
                PdfFixture::readLMark(printedPath, n, {PdfFixture::LMarkTurn::Upright, at});
            QVERIFY2(!mark.box.isNull(), qPrintable(mark.problem));
            const QString size =
                QStringLiteral("sheet %1: mark %2").arg(n).arg(PdfFixture::describeBox(mark.box));
            qInfo("%s", qPrintable(size));
            // With the options the mark must read without a problem; without them a problem is
            // expected.
            QVERIFY2(mark.problem.isEmpty() == withOptions, qPrintable(withOptions ? mark.problem : size));
            if (!withOptions)
                QVERIFY2(mark.box.width() < 0.945 * PdfFixture::pxFromMm(PdfFixture::lMarkBarMm) &&
                             mark.box.height() < 0.945 * PdfFixture::pxFromMm(PdfFixture::lMarkLegMm),
                         qPrintable(size));
        }
    }

    void oversizeNotice_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("notice");
        // The hint is appended to every notice that names a page.
        const QString hint = PageRangePrint::severalSheetsHint;
        QTest::newRow("Letter page on Letter") << QSizeF(612, 792) << "Letter" << QString();
        QTest::newRow("A4 page on A4") << QSizeF(595.28, 841.89) << "A4" << QString();
        QTest::newRow("A4 page on Letter") << QSizeF(595.28, 841.89) << "Letter"
                                           << "Page 1 is larger than Letter: its edges will be cut. " + hint;
        // A landscape Letter page fits Letter once turned, so no notice is shown.
        QTest::newRow("landscape Letter page on Letter") << QSizeF(792, 612) << "Letter" << QString();
        // SuperB is 936 x 1368 pt, so a 936 pt square fits; Tabloid (792 x 1224) is narrower than
        // 936 pt either way.
        QTest::newRow("13-inch square page on SuperB") << QSizeF(936, 936) << "SuperB" << QString();
        QTest::newRow("13-inch square page on Tabloid")
            << QSizeF(936, 936) << "Tabloid"
            << "Page 1 is larger than Tabloid: its edges will be cut. " + hint;
        // Legal and Tabloid pages keep their content: on a smaller paper only the edges are cut.
        QTest::newRow("Tabloid page on Legal")
            << QSizeF(792, 1224) << "Legal"
            << "Page 1 is larger than Legal: its edges will be cut. " + hint;
        QTest::newRow("Tabloid page on Tabloid") << QSizeF(792, 1224) << "Tabloid" << QString();
        QTest::newRow("SuperB page on SuperB") << QSizeF(936, 1368) << "SuperB" << QString();
        // Beyond every paper the selected-pages document carries a blank page, whatever the paper.
        const QString blank =
            "Page 1 is larger than SuperB (13 x 19 inches): it is printed as a blank page. " + hint;
        QTest::newRow("14 x 20 inch page on SuperB") << QSizeF(1008, 1440) << "SuperB" << blank;
        // 937 pt exceeds SuperB's 936 pt short side both ways, so the page is blanked.
        QTest::newRow("a point wider than 13 inches both ways") << QSizeF(937, 937) << "SuperB" << blank;
    }
    // Builds a two-page document from the row's page plus a 100 pt square, sets the paper and
    // compares the notice.
    void oversizeNotice() {
        QFETCH(QSizeF, page);
        QFETCH(QString, paper);
        QFETCH(QString, notice);
        const QString source = m_dir.filePath(QStringLiteral("oversize.pdf"));
        QVERIFY(PdfFixture::writeFile(source, PdfFixture::makeSizedDocument({page, QSizeF(100, 100)})));
        Session session(source, 1, folder(QStringLiteral("oversize")));
        session->setPaperSize(paper);
        // Before the count is loaded, no notice is given, even for an oversized page.
        QCOMPARE(session->oversizeNotice(), std::nullopt); // the page count is not known yet
        await(session->loadDocumentPageCount());
        QCOMPARE(session->oversizeNotice().value_or(QString()), notice);
    }

    // The note names the first page of the previewed range that will not come
    // out whole, and it points to printing on several sheets.
    void oversizeNoticeCoversTheWholeRange() {
        // The exact hint text every notice ends with.
        QCOMPARE(PageRangePrint::severalSheetsHint,
                 QStringLiteral("To print it whole, open it with Current Page and choose \"Print on several "
                                "sheets\"."));
        const QString source = m_dir.filePath(QStringLiteral("mixed.pdf"));
        // Letter, Legal and A4 pages. The notices below name Letter, which is the paper in effect
        // when setPaperSize is not called.
        QVERIFY(PdfFixture::writeFile(
            source,
            PdfFixture::makeSizedDocument({QSizeF(612, 792), QSizeF(612, 1008), QSizeF(595.28, 841.89)})));
        const QString out = folder(QStringLiteral("mixed"));
        Session session(source, 1, out);
        await(session->loadDocumentPageCount());
        session->updatePreviewIfMissing();
        QVERIFY(session.waitIdle());
        // Page 1 alone fits Letter.
        QCOMPARE(session->oversizeNotice(), std::nullopt);
        // For 1 to 3 the notice names page 2, since Legal (1008 pt tall) is the first page that
        // does not fit.
        QVERIFY(session->changeToText(QStringLiteral("3")));
        QVERIFY(session.waitIdle());
        QCOMPARE(session->oversizeNotice().value_or(QString()),
                 "Page 2 is larger than Letter: its edges will be cut. " + PageRangePrint::severalSheetsHint);
        // For 3 to 3 the notice names page 3: A4 is 841.89 pt tall against Letter's 792 pt.
        QVERIFY(session->changeFromText(QStringLiteral("3")));
        QVERIFY(session.waitIdle());
        QCOMPARE(session->oversizeNotice().value_or(QString()),
                 "Page 3 is larger than Letter: its edges will be cut. " + PageRangePrint::severalSheetsHint);
        // On A4 paper the A4 page fits, so the notice goes away without any new generation.
        session->setPaperSize(QStringLiteral("A4"));
        QCOMPARE(session->oversizeNotice(), std::nullopt);
    }
};

// Builds main() without a GUI application.
QTEST_GUILESS_MAIN(TestPageRangePrint)
#include "tst_page_range_print.moc"
