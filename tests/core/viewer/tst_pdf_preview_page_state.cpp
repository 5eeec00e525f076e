/*
 * Tests the state object behind the PDF preview screen. It covers reading route arguments that
 * start an asynchronous open, page navigation and typed page jumps, zoom steps and actual size,
 * the outline following the page, bookmark taps, layer choices that build the shown document,
 * writing the current page to a file for printing, and releasing the document on a worker. Tests
 * drive the state through its underscore handlers and watch it with QSignalSpy on its signals and
 * through its public queries. The `opened` helper returns a state whose engine read has finished
 * and, by default, whose viewer reported three loaded pages. Tests that race background work hold
 * ViewerThreads::pool() with TestSupport::HeldPool so the order of events is fixed.
 */
#include "flow_end.h"
#include "layer_fixture.h"
#include "pdf/opened_pdf.h"
#include "pdf_fixture.h"
#include "test_environment.h"
#include "viewer/bookmark_tree_model.h"
#include "viewer/pdf_preview_page_state.h"
#include "viewer/preview_page_file.h"
#include "viewer/viewer_threads.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <memory>

using PdfFixture::Destination;
using PdfFixture::OutlineRecipe;
using PdfFixture::PageRecipe;

namespace {

// Three pages of different sizes, so that a written page tells which it was.
QByteArray threePages(const QList<OutlineRecipe>& outline = {}) {
    // The media boxes are 300x400, 500x600 and 700x800, and the optional outline is passed through
    // to PdfFixture::makePdf.
    return PdfFixture::makePdf(
        {PageRecipe::sized(300, 400), PageRecipe::sized(500, 600), PageRecipe::sized(700, 800)}, outline);
}

// Returns an empty size unless the file holds exactly one page, so a written file with extra pages
// fails the size comparison instead of matching on its first page.
QSizeF firstPageSize(const QString& path) {
    OpenedPdf pdf = OpenedPdf::readFile(path);
    if (pdf.pageCount() != 1)
        return {};
    // Width and height are the box edges' differences, e.g. llx 0 and urx 700 give a width of 700.
    QPDFObjectHandle::Rectangle box = pdf.page(0).getMediaBox().getArrayAsRectangle();
    return {box.urx - box.llx, box.ury - box.lly};
}

// Writes as the screen does for a document without layers, counting the calls.
struct CountingWriter {
    // The counters sit behind shared_ptr so every copy of the lambda from writer(), including the
    // one stored in the state, updates the same values the test reads; the count is atomic because
    // the writer may run on a viewer worker.
    std::shared_ptr<QAtomicInt> calls = std::make_shared<QAtomicInt>(0);
    std::shared_ptr<QList<int>> indexes = std::make_shared<QList<int>>();
    PdfPreviewPageState::ShownPageWriter writer() const {
        // The path argument is ignored. The index is 0-based, which is why
        // currentPageFileIsThePageShown expects page - 1.
        return [calls = calls, indexes = indexes](OpenedPdf& source, const QString&, int index) {
            calls->ref();
            indexes->append(index);
            // Delegates to PreviewPageFile::write, so the file is the one a real screen would
            // produce.
            return PreviewPageFile::write(source, index);
        };
    }
};

} // namespace

class TestPdfPreviewPageState : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the PDFs written by the tests; both directories are deleted with the test object.
    QTemporaryDir m_files;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        PdfFixture::writeFile(path, bytes);
        return path;
    }

    // A state that has read `path` with the engine, as the screen's opening leaves it.
    std::unique_ptr<PdfPreviewPageState>
    opened(const QString& path, PdfPreviewPageState::ShownPageWriter writer = {}, bool viewerLoaded = true) {
        // The writer is moved into the state. With the default empty writer, the state gets no
        // page writer at all.
        auto state = std::make_unique<PdfPreviewPageState>(std::move(writer));
        QSignalSpy read(state.get(), &PdfPreviewPageState::documentRead);
        // The id "42" is what currentPageFileIsThePageShown expects back as the second argument of
        // currentPageFileReady.
        state->_readArguments({{QStringLiteral("documentPath"), path}, {QStringLiteral("documentId"), "42"}});
        // Waits up to 10 s for the engine read. On timeout it returns null, so the caller's
        // QVERIFY(state) fails instead of the test hanging.
        if (!QTest::qWaitFor([&] { return !state->_isLoading; }, 10000))
            return nullptr;
        // Stands in for the viewer control reporting three loaded pages. Passing false leaves the
        // engine document read but no page shown, which the "no page shown yet" failure row
        // depends on.
        if (viewerLoaded)
            state->_onDocumentLoaded(3);
        return state;
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The home directory points to a temporary folder and test mode is enabled, so files
        // written under standard locations stay out of the user's real folders.
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void readsTheRouteArgumentsOnce_data() {
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("withId");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("line");
        // Only a documentPath opens a document. An id alone is logged but opens nothing, and a
        // path without an id still opens.
        QTest::newRow("nothing") << false << false << false << QString();
        QTest::newRow("id without path")
            << false << true << false << "Nessun documentPath fornito negli arguments.";
        QTest::newRow("path and id") << true << true << true << "documentId: 42";
        QTest::newRow("path without id") << true << false << true << QString();
    }
    void readsTheRouteArgumentsOnce() {
        QFETCH(bool, withPath);
        QFETCH(bool, withId);
        QFETCH(bool, opens);
        QFETCH(QString, line);
        const QString path = write("args.pdf", threePages());
        QMap<QString, QString> arguments;
        if (withPath)
            arguments.insert(QStringLiteral("documentPath"), path);
        if (withId)
            arguments.insert(QStringLiteral("documentId"), QStringLiteral("42"));
        TestSupport::DiagnosticCapture console;
        // Built with an empty page writer, since this test never prints.
        PdfPreviewPageState state({});
        QSignalSpy open(&state, &PdfPreviewPageState::openRequested);
        state._readArguments(arguments);
        // The flag is set even when the arguments open nothing.
        QVERIFY(state._didReadArguments);
        QCOMPARE(state._documentId.has_value(), withId);
        // Printing, the loading flag and the loading layer all follow whether a path was given.
        // The viewing area only shows "No document loaded" when nothing opens.
        QCOMPARE(state.canPrint(), opens);
        QCOMPARE(state._isLoading, opens);
        QCOMPARE(state.showsLoadingLayer(), opens);
        QCOMPARE(state.viewingAreaText(), opens ? QString() : QStringLiteral("No document loaded"));
        QCOMPARE(open.count(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(open.at(0).at(0).toString(), path);
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.lines().join('\n')));
        // The open finishes asynchronously, so the document and its three page frames are checked
        // only after loading ends.
        QTRY_VERIFY_WITH_TIMEOUT(!state._isLoading, 10000);
        QCOMPARE(bool(state._pdfDocument), opens);
        if (opens)
            QCOMPARE(state.pageFrames().size(), 3);

        // Read once: a second show of the screen changes nothing.
        state._readArguments({{QStringLiteral("documentPath"), QStringLiteral("/elsewhere.pdf")}});
        // The second call was ignored, so no further openRequested was emitted.
        QCOMPARE(open.count(), opens ? 1 : 0);
    }

    void unreadableFileShowsTheLoadError() {
        // These bytes are not a PDF, so the engine read fails.
        const QString path = write("broken.pdf", QByteArray("not a pdf at all"));
        TestSupport::DiagnosticCapture console;
        PdfPreviewPageState state({});
        QSignalSpy message(&state, &PdfPreviewPageState::message);
        state._readArguments({{QStringLiteral("documentPath"), path}});
        QTRY_VERIFY_WITH_TIMEOUT(!state._isLoading, 10000);
        // A failed read emits exactly one message, carrying loadErrorText.
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.at(0).at(0).toString(), PdfPreviewPageState::loadErrorText);
        QVERIFY(!state._pdfDocument);
        QVERIFY(console.contains("Errore durante il caricamento del PDF da arguments: "));
        // The viewer control failing too replaces the pages by the error text.
        state._onLoadFailed();
        // _onLoadFailed reports the viewer control's own failure and sets _viewerFailed, which
        // hides the loading layer.
        QVERIFY(state._viewerFailed);
        QVERIFY(!state.showsLoadingLayer());
        QCOMPARE(state.viewingAreaText(), PdfPreviewPageState::loadErrorText);
    }

    void pageChangesAndTheirLimits_data() {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // Previous is disabled on page 1 and next on the last page; a one-page document has
        // neither.
        QTest::newRow("first of three") << 3 << 1 << false << true;
        QTest::newRow("middle") << 3 << 2 << true << true;
        QTest::newRow("last of three") << 3 << 3 << true << false;
        QTest::newRow("only page") << 1 << 1 << false << false;
    }
    void pageChangesAndTheirLimits() {
        QFETCH(int, pageCount);
        QFETCH(int, page);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        PdfPreviewPageState state({});
        QSignalSpy shown(&state, &PdfPreviewPageState::pageChanged);
        // Loading sets the current page to 1 and emits pageChanged once, which is why the spy
        // later counts 2.
        state._onDocumentLoaded(pageCount);
        QVERIFY(state._isDocumentLoaded);
        QCOMPARE(state._currentPage, 1);
        // The page and the page count are given together, as the viewer control reports them.
        state._onPageChanged(page, pageCount);
        QCOMPARE(state._currentPage, page);
        QCOMPARE(state._totalPages, pageCount);
        QCOMPARE(state.hasPreviousPage(), previous);
        QCOMPARE(state.hasNextPage(), next);
        // The count is shown after a slash, e.g. "/ 3" for a three-page document.
        QCOMPARE(state.totalPagesText(), "/ " + QString::number(pageCount));
        QCOMPARE(shown.count(), 2); // "1" when loaded, then the page
        QCOMPARE(shown.last().at(0).toInt(), page);
    }

    void typedPageJumpsOnlyWithinTheDocument_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("jump"); // 0: none
        // The document has five pages. "6", "0", letters and empty input are outside 1..5 or not
        // numbers, so they produce no jump.
        QTest::newRow("a page") << "3" << 3;
        QTest::newRow("the first") << "1" << 1;
        QTest::newRow("past the end") << "6" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("not a number") << "two" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void typedPageJumpsOnlyWithinTheDocument() {
        QFETCH(QString, typed);
        QFETCH(int, jump);
        PdfPreviewPageState state({});
        // Five loaded pages set the upper bound for the typed number.
        state._onDocumentLoaded(5);
        QSignalSpy jumps(&state, &PdfPreviewPageState::jumpRequested);
        state._submitPageInput(typed);
        QCOMPARE(jumps.count(), jump ? 1 : 0);
        if (jump)
            QCOMPARE(jumps.at(0).at(0).toInt(), jump);
    }

    void zoomSteps_data() {
        QTest::addColumn<QString>("steps"); // + in, - out, 0 reset, M to 5.0
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canOut");
        QTest::addColumn<bool>("canIn");
        // Each step is 25 % within 50 % to 300 %. For example, "--" goes 1.0 → 0.75 → 0.5 and
        // disables zoom out, eight "+" reach 1.0 + 8 × 0.25 = 3.0, and "M" asks for 5.0 but is
        // held at 3.0.
        QTest::newRow("start") << "" << 1.0 << "100%" << true << true;
        QTest::newRow("one in") << "+" << 1.25 << "125%" << true << true;
        QTest::newRow("one out") << "-" << 0.75 << "75%" << true << true;
        QTest::newRow("two out reach the least") << "--" << 0.5 << "50%" << false << true;
        QTest::newRow("seven in") << "+++++++" << 2.75 << "275%" << true << true;
        QTest::newRow("eight in reach the most") << "++++++++" << 3.0 << "300%" << true << false;
        QTest::newRow("out then in") << "--+++" << 1.25 << "125%" << true << true;
        QTest::newRow("down to the least") << "---" << 0.5 << "50%" << false << true;
        QTest::newRow("up to the most") << "+++++++++" << 3.0 << "300%" << true << false;
        QTest::newRow("reset") << "++0" << 1.0 << "100%" << true << true;
        QTest::newRow("set past the most") << "M" << 3.0 << "300%" << true << false;
    }
    void zoomSteps() {
        QFETCH(QString, steps);
        QFETCH(double, level);
        QFETCH(QString, text);
        QFETCH(bool, canOut);
        QFETCH(bool, canIn);
        PdfPreviewPageState state({});
        QSignalSpy applied(&state, &PdfPreviewPageState::zoomRequested);
        for (const QChar step : steps) {
            if (step == '+')
                state._zoomIn();
            else if (step == '-')
                state._zoomOut();
            else if (step == '0')
                state._setZoom(1.0);
            else
                state._setZoom(5.0);
        }
        QCOMPARE(state._zoomLevel, level);
        QCOMPARE(state.zoomText(), text);
        QCOMPARE(state.canZoomOut(), canOut);
        QCOMPARE(state.canZoomIn(), canIn);
        // Every step emits zoomRequested, including a step that is clamped and leaves the level
        // unchanged, such as the third "-" of "---".
        QCOMPARE(applied.count(), steps.size());
        if (!steps.isEmpty())
            QCOMPARE(applied.last().at(0).toDouble(), level);
        // A page change keeps the zoom and asks the control to show it again.
        state._onPageChanged(1, 1);
        // The page change emits the unchanged level again rather than resetting it.
        QCOMPARE(applied.last().at(0).toDouble(), level);
    }

    // Steps: A actual size, + in, - out, 0 reset.
    void actualSizeSteps_data() {
        QTest::addColumn<double>("actualZoom"); // 0: the screen handed none
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("actual");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("requests");
        // Actual size is 1.04. From there, "+" goes to the next step above (1.25) and "-" to the
        // next step below (1.0), not 0.25 away. Beyond the limits, 3.4 "-" falls to 3.0 and 0.4
        // "+" rises to 0.5. The opposite step stays at actual size and emits no request, so those
        // rows count only 1.
        QTest::newRow("actual size") << 1.04 << "A" << 1.04 << true << "104%" << 1;
        QTest::newRow("from 200 %") << 1.04 << "++++A" << 1.04 << true << "104%" << 5;
        QTest::newRow("in to the next step") << 1.04 << "A+" << 1.25 << false << "125%" << 2;
        QTest::newRow("out to the next step") << 1.04 << "A-" << 1.0 << false << "100%" << 2;
        QTest::newRow("then the usual steps") << 1.04 << "A++-" << 1.25 << false << "125%" << 4;
        QTest::newRow("on a step, in") << 1.25 << "A+" << 1.5 << false << "150%" << 2;
        QTest::newRow("on a step, out") << 1.25 << "A-" << 1.0 << false << "100%" << 2;
        QTest::newRow("reset") << 1.04 << "A0" << 1.0 << false << "100%" << 2;
        QTest::newRow("beyond the most, out") << 3.4 << "A-" << 3.0 << false << "300%" << 2;
        QTest::newRow("beyond the most, in") << 3.4 << "A+" << 3.4 << true << "340%" << 1;
        QTest::newRow("below the least, in") << 0.4 << "A+" << 0.5 << false << "50%" << 2;
        QTest::newRow("below the least, out") << 0.4 << "A-" << 0.4 << true << "40%" << 1;
        // With no screen zoom, "A" does nothing: the level stays 1.0 and no request is emitted.
        QTest::newRow("no screen size known") << 0.0 << "A" << 1.0 << false << "100%" << 0;
    }
    void actualSizeSteps() {
        QFETCH(double, actualZoom);
        QFETCH(QString, steps);
        QFETCH(double, level);
        QFETCH(bool, actual);
        QFETCH(QString, text);
        QFETCH(int, requests);
        PdfPreviewPageState state({});
        // Zero in the data means the screen handed no zoom, so nothing is set.
        if (actualZoom > 0)
            state.setActualSizeZoom(actualZoom);
        QCOMPARE(state.canShowActualSize(), actualZoom > 0);
        QSignalSpy applied(&state, &PdfPreviewPageState::zoomRequested);
        for (const QChar step : steps) {
            if (step == 'A')
                state._setActualSize();
            else if (step == '+')
                state._zoomIn();
            else if (step == '-')
                state._zoomOut();
            else
                state._setZoom(1.0);
        }
        // The level is compared within 1e-12 instead of exactly, and the printed value shows on
        // failure.
        QVERIFY2(std::abs(state._zoomLevel - level) < 1e-12, qPrintable(QString::number(state._zoomLevel)));
        QCOMPARE(state.isActualSize(), actual);
        QCOMPARE(state.zoomText(), text);
        // At actual size the description gets a prefix, e.g. "Actual size, 104%"; otherwise it is
        // the percent text alone.
        QCOMPARE(state.zoomDescription(), actual ? QStringLiteral("Actual size, ") + text : text);
        QCOMPARE(applied.count(), requests);
        if (requests > 0)
            QVERIFY(std::abs(applied.last().at(0).toDouble() - level) < 1e-12);
    }

    void actualSizeFollowsTheScreen() {
        PdfPreviewPageState state({});
        QSignalSpy applied(&state, &PdfPreviewPageState::zoomRequested);
        QSignalSpy changed(&state, &PdfPreviewPageState::changed);
        // Not at actual size, so the level stays 1.0 and nothing is requested. changed is still
        // emitted, because the actual-size control becomes usable.
        state.setActualSizeZoom(1.1);
        // Not at actual size: another screen's zoom changes nothing shown.
        QCOMPARE(state._zoomLevel, 1.0);
        QCOMPARE(applied.count(), 0);
        QCOMPARE(changed.count(), 1); // the control can now be used
        // Only now is the screen's zoom adopted as the level.
        state._setActualSize();
        QCOMPARE(state._zoomLevel, 1.1);

        // The window moves to a denser screen, or the screen was checked anew.
        state.setActualSizeZoom(1.6);
        // While at actual size, a new screen zoom is applied and requested at once.
        QVERIFY(state.isActualSize());
        QCOMPARE(state._zoomLevel, 1.6);
        QCOMPARE(applied.last().at(0).toDouble(), 1.6);
        const int requests = applied.count();
        state.setActualSizeZoom(1.6);
        // Repeating the same screen zoom emits no request.
        QCOMPARE(applied.count(), requests); // the same zoom asks for nothing

        // A screen whose size is unknown: the zoom stays, no longer called actual size.
        state.setActualSizeZoom(std::nan(""));
        QVERIFY(!state.isActualSize());
        QVERIFY(!state.canShowActualSize());
        QCOMPARE(state._zoomLevel, 1.6);
        state._setActualSize();
        QVERIFY(!state.isActualSize());
        QCOMPARE(applied.count(), requests);
    }

    void outlineFollowsThePage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("active");
        // Intro points to page index 0, Body to 1, and Detail, a child of Body, to 2. On page 3
        // the active entry is therefore the child.
        QTest::newRow("first page") << 1 << "Intro";
        QTest::newRow("second page") << 2 << "Body";
        QTest::newRow("a child's page") << 3 << "Detail";
    }
    void outlineFollowsThePage() {
        QFETCH(int, page);
        QFETCH(QString, active);
        // Each outline entry gives a title, a destination kind, a 0-based page index and its
        // children.
        const QString path = write(
            "outline.pdf",
            threePages({{"Intro", Destination::Explicit, 0, {}},
                        {"Body", Destination::Explicit, 1, {{"Detail", Destination::Explicit, 2, {}}}}}));
        std::unique_ptr<PdfPreviewPageState> state = opened(path);
        QVERIFY(state);
        QVERIFY(state->showsOutline());
        // The count includes the nested child, giving 3.
        QCOMPARE(state->outline()->entryCount(), 3);
        // Marked after the read, not revealed.
        QCOMPARE(state->outline()->activeIndex().data().toString(), QStringLiteral("Intro"));

        // outlineFollowed carries the active index and a flag for whether the view should reveal
        // it.
        QSignalSpy followed(state.get(), &PdfPreviewPageState::outlineFollowed);
        state->_onPageChanged(page, 3);
        QCOMPARE(followed.count(), 1);
        QVERIFY(followed.at(0).at(1).toBool()); // a page change reveals it
        QCOMPARE(state->outline()->activeIndex().data().toString(), active);
        // The emitted index is the model's active index itself.
        QCOMPARE(followed.at(0).at(0).value<QModelIndex>(), state->outline()->activeIndex());
    }

    void bookmarkTapJumpsToItsPage() {
        PdfPreviewPageState state({});
        QSignalSpy jumps(&state, &PdfPreviewPageState::jumpRequested);
        TestSupport::DiagnosticCapture console;
        // A bookmark with page 7 and one with no page (std::nullopt). Only the first may jump; the
        // second is only logged.
        state._onBookmarkTap(BookmarkNode::create(QStringLiteral("Chapter"), 7, {}));
        state._onBookmarkTap(BookmarkNode::create(QStringLiteral("Nowhere"), std::nullopt, {}));
        QCOMPARE(jumps.count(), 1);
        QCOMPARE(jumps.at(0).at(0).toInt(), 7);
        QVERIFY(console.contains("Tap su bookmark: Chapter"));
        QVERIFY(console.contains("Salto a pagina: 7"));
        QVERIFY(console.contains("Bookmark senza destinazione"));
    }

    void layerChoiceBuildsTheShownDocument() {
        const QString path = write("layered.pdf", LayerFixture::makeLayeredPdf());
        auto state = std::make_unique<PdfPreviewPageState>(PdfPreviewPageState::ShownPageWriter{});
        QSignalSpy ready(state.get(), &PdfPreviewPageState::layerDocumentReady);
        state->_readArguments({{QStringLiteral("documentPath"), path}});
        QTRY_VERIFY_WITH_TIMEOUT(!state->_isLoading, 10000);
        // The layered fixture makes the state offer layer controls once the read ends.
        QVERIFY(state->showsLayers());
        // Without a choice the view shows the default configuration.
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        QVERIFY(!state->layerChoice());
        // The signal's first argument is the path of the built file, which must exist.
        QVERIFY(QFile::exists(ready.at(0).at(0).toString()));
        // Acknowledging that the file is shown ends the applying state.
        state->layerDocumentShown();
        QVERIFY(!state->_isApplyingLayers);

        // Two choices in a row: only the latest is shown, the other's file goes.
        // The viewer's workers are held until both choices are made, so that
        // the first build cannot end (and rightly show) before the second
        // choice arrives, as it may on a loaded machine.
        LayerChoice first = state->_layers.allOn();
        // The two choices come from the document's layers: all on, and the document's default.
        LayerChoice second = state->_layers.defaultChoice();
        TestSupport::HeldPool held(ViewerThreads::pool());
        QVERIFY(held.isHeld());
        state->_onLayerChoiceChanged(first);
        state->_onLayerChoiceChanged(second);
        // With the workers held, both builds are still pending, so the state reports it is
        // applying layers.
        QVERIFY(state->_isApplyingLayers);
        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 10000);
        // Waiting for the pool makes sure the overtaken first build has ended too. The unchanged
        // count of 2 then shows it announced nothing.
        QVERIFY(TestSupport::waitForPool(ViewerThreads::pool())); // the overtaken build has ended too
        QCOMPARE(ready.count(), 2);
        // The state keeps the latest choice, not the first.
        QCOMPARE(state->layerChoice()->on, second.on);
        // Removes every file that was announced during the test.
        for (const QList<QVariant>& shown : ready)
            QFile::remove(shown.at(0).toString());
    }

    void layerChoiceWithoutDocumentIsIgnored() {
        PdfPreviewPageState state({});
        // No document has been read, so the choice is dropped and no build starts.
        state._onLayerChoiceChanged(LayerChoice{});
        QVERIFY(!state.layerChoice());
        QVERIFY(!state._isApplyingLayers);
    }

    void currentPageFileIsThePageShown_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QSizeF>("size");
        // Each row pairs a page with its media box from threePages, so the written file shows
        // which page was copied.
        QTest::newRow("first") << 1 << QSizeF(300, 400);
        QTest::newRow("last") << 3 << QSizeF(700, 800);
    }
    void currentPageFileIsThePageShown() {
        QFETCH(int, page);
        QFETCH(QSizeF, size);
        CountingWriter counting;
        std::unique_ptr<PdfPreviewPageState> state =
            opened(write("print.pdf", threePages()), counting.writer());
        QVERIFY(state);
        // Selects the page in the viewer before printing, so the file should hold that page.
        state->_onPageChanged(page, 3);
        QSignalSpy ready(state.get(), &PdfPreviewPageState::currentPageFileReady);
        TestSupport::HeldPool held(ViewerThreads::pool()); // the file cannot be done before the second press
        QVERIFY(held.isHeld());
        // The printing flag is set before the held pool lets the file be written.
        state->startPrintCurrentPage();
        QVERIFY(state->_isPrintingCurrentPage);
        state->startPrintCurrentPage(); // refused while the first builds its file
        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        // The flag is cleared once the file is ready, allowing the next press.
        QVERIFY(!state->_isPrintingCurrentPage);
        // A single writer call proves the second press was refused instead of being queued.
        QCOMPARE(counting.calls->loadAcquire(), 1);
        // The writer gets a 0-based index, e.g. page 3 becomes index 2.
        QCOMPARE(*counting.indexes, QList<int>{page - 1});
        QCOMPARE(ready.at(0).at(1).toString(), QStringLiteral("42"));
        QCOMPARE(firstPageSize(ready.at(0).at(0).toString()), size);
    }

    void currentPageFileFailures_data() {
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("viewerLoaded");
        QTest::addColumn<bool>("notShown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // No document gives "No document loaded!". An unshown viewer page and a generic write
        // failure give the generic message. A PageNotShown exception passes its own text to both
        // the message and the log.
        QTest::newRow("no document") << false << false << false << "No document loaded!"
                                     << "No PDF loaded";
        QTest::newRow("no page shown yet") << true << false << true << "Error generating temporary document!"
                                           << "Error generating temporary PDF: the viewer shows no page yet";
        QTest::newRow("page not among the engine's")
            << true << true << true << "That page cannot be printed."
            << "Error generating temporary PDF: That page cannot be printed.";
        QTest::newRow("write fails") << true << true << false << "Error generating temporary document!"
                                     << "Error generating temporary PDF: ";
    }
    void currentPageFileFailures() {
        QFETCH(bool, document);
        QFETCH(bool, viewerLoaded);
        QFETCH(bool, notShown);
        QFETCH(QString, message);
        QFETCH(QString, line);
        // The writer never returns a path: it throws PageNotShown or a std::runtime_error,
        // depending on the row.
        auto failing = [notShown](OpenedPdf&, const QString&, int) -> QString {
            if (notShown)
                throw PageNotShown(QStringLiteral("That page cannot be printed."));
            throw std::runtime_error("disk full");
        };
        TestSupport::DiagnosticCapture console;
        std::unique_ptr<PdfPreviewPageState> state =
            document ? opened(write("fails.pdf", threePages()), failing, viewerLoaded)
                     : std::make_unique<PdfPreviewPageState>(failing);
        QVERIFY(state);
        QSignalSpy messages(state.get(), &PdfPreviewPageState::message);
        QSignalSpy ready(state.get(), &PdfPreviewPageState::currentPageFileReady);
        state->startPrintCurrentPage();
        // Waits because the failure can be reported after the background work ends.
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
        QCOMPARE(messages.at(0).at(0).toString(), message);
        QVERIFY2(console.contains(line), qPrintable(console.lines().join('\n')));
        QCOMPARE(ready.count(), 0);
        // After a failure the flag is clear again, so printing is not blocked.
        QVERIFY(!state->_isPrintingCurrentPage); // the next press tries again
    }

    void layeredDocumentPrintsTheEnginesPage() {
        CountingWriter counting;
        std::unique_ptr<PdfPreviewPageState> state =
            opened(write("layered-print.pdf", LayerFixture::makeLayeredPdf(3)), counting.writer());
        QVERIFY(state);
        state->_onPageChanged(2, 3);
        QSignalSpy ready(state.get(), &PdfPreviewPageState::currentPageFileReady);
        state->startPrintCurrentPage();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        // The counting writer is never called for the layered document, yet a file ending in
        // PreviewPageFile::fileName is announced.
        QCOMPARE(counting.calls->loadAcquire(), 0); // numbered as the engine numbers it
        QVERIFY(ready.at(0).at(0).toString().endsWith(PreviewPageFile::fileName));
    }

    void releasesTheDocumentOnAWorker() {
        std::unique_ptr<PdfPreviewPageState> state =
            opened(write("release.pdf", threePages({{"Intro", Destination::Explicit, 0, {}}})));
        QVERIFY(state);
        // The weak_ptr watches the document without keeping it alive, so expiry shows that every
        // owner has let go.
        std::weak_ptr<OpenedPdf> pdf = state->_pdfDocument;
        QVERIFY(!pdf.expired());
        // The document, bookmarks and outline are cleared at once. The last reference may be
        // dropped later on a worker, hence the timed wait.
        state->releaseOnWorker();
        QVERIFY(!state->_pdfDocument);
        QVERIFY(state->_bookmarks.isEmpty());
        QCOMPARE(state->outline()->entryCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(pdf.expired(), 10000);

        // Destroying the state releases what it still holds.
        state = opened(write("release2.pdf", threePages()));
        QVERIFY(state);
        pdf = state->_pdfDocument;
        // Destroying the state lets its document go, possibly after a delay, so the check waits
        // again.
        state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(pdf.expired(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestPdfPreviewPageState)
#include "tst_pdf_preview_page_state.moc"
