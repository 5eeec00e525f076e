/*
 * Exercises the whole viewer screen offscreen: loading, zoom, page navigation, printing hooks, the
 * outline tree and find. push builds a window, shows and activates it, then pushes the document
 * list and the /pdf route, so the viewer sits above a screen that Back returns to. open also waits
 * until the state reports a loaded document. init replaces both print hooks with recorders that
 * append HookCall entries, so tests check what the screen would have given to the print preview.
 * Documents are generated per test into one temporary folder, and HOME points at another, so files
 * the viewer writes under the home folder stay within this run.
 */
#include "components/message_bar.h"
#include "flow_end.h"
#include "navigation/open_print_preview.h"
#include "pdf/opened_pdf.h"
#include "pdf_fixture.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "text_pdf_fixture.h"
#include "viewer/bookmark_tree_view.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_find_bar.h"
#include "viewer/viewer_pdf_view.h"

#include "viewer/viewer_threads.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace {

// One recorded hook call. currentPage stays 0 for single-page prints, whose hook receives no page.
struct HookCall {
    QString file;
    QString documentId;
    int currentPage = 0;
};

// Titles of the rows shown now; children of closed entries are absent.
QStringList rowTitles(BookmarkTreeView* tree) {
    QStringList titles;
    for (const BookmarkTreeView::Row& row : tree->rows())
        titles << row.node->title();
    return titles;
}

// Clicks 40 pixels left of the row's centre. Row taps jump to the row's page and never open or
// close children, unlike tapExpander, which aims at the expander's own rectangle.
void tapRow(BookmarkTreeView* tree, int row) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(row).center() - QPoint(40, 0));
}

void tapExpander(BookmarkTreeView* tree, int row) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->expanderRect(row).center());
}

// Empty when no shown row is active, as when the active child's parent is closed.
QString activeTitle(BookmarkTreeView* tree) {
    for (const BookmarkTreeView::Row& row : tree->rows())
        if (row.active)
            return row.node->title();
    return {};
}

} // namespace

// The viewer screen, offscreen, on documents generated for each case.
class TestViewerPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    std::unique_ptr<TavrelVelquist> m_root;
    // Calls to the single-page print hook.
    QList<HookCall> m_single;
    // Calls to the multiple-pages hook, with the page it was given.
    QList<HookCall> m_multiple;

    // A failed write ends the whole run with qFatal, since the test would have no file to open.
    QString writePdf(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        if (!PdfFixture::writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The screen on top of a placeholder list, as Open pushes it.
    PdfPreviewPage* push(const RouteArguments& arguments) {
        // A new window each call; assigning it destroys any earlier window together with its
        // screens.
        m_root = std::make_unique<TavrelVelquist>();
        m_root->resize(1280, 800);
        m_root->show();
        // Returns null if the window never shows or never becomes active, since key presses need
        // an active window to reach the widgets.
        if (!QTest::qWaitForWindowExposed(m_root.get()))
            return nullptr;
        m_root->activateWindow();
        if (!QTest::qWaitForWindowActive(m_root.get()))
            return nullptr;
        // The document list goes underneath so Back has a screen to return to; unopenableFile
        // checks that it lands on /documentList.
        m_root->navigator()->pushNamed(QStringLiteral("/documentList"));
        m_root->navigator()->pushNamed(QStringLiteral("/pdf"), arguments);
        // qobject_cast gives null if the route did not produce a PdfPreviewPage.
        return qobject_cast<PdfPreviewPage*>(m_root->navigator()->currentScreen());
    }

    // The default id is "42". A null id, unlike an empty one, leaves documentId out of the
    // arguments.
    PdfPreviewPage* open(const QString& path, const QString& id = QStringLiteral("42")) {
        RouteArguments arguments{{QStringLiteral("documentPath"), path}};
        if (!id.isNull())
            arguments.insert(QStringLiteral("documentId"), id);
        PdfPreviewPage* page = push(arguments);
        if (!page)
            return nullptr;
        // Waits up to 10 s for loaded and not loading; both must hold, so a load still in progress
        // does not count.
        if (!QTest::qWaitFor(
                [page] { return page->state()->_isDocumentLoaded && !page->state()->_isLoading; }, 10000))
            return nullptr;
        return page;
    }

    // count identical 612×792 pages.
    QByteArray pagesPdf(int count) {
        return PdfFixture::makePdf(
            QList<PdfFixture::PageRecipe>(count, PdfFixture::PageRecipe::sized(612, 792)));
    }

    // Text of the message bar current for this widget, or empty when there is none.
    static QString messageText(QWidget* context) {
        MessageBar* bar = MessageBar::current(context);
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        // The documents folder lives under HOME: keep it in a folder of this run.
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    void init() {
        m_single.clear();
        m_multiple.clear();
        // The single-page hook gets no page, so it records 0.
        openPrintPreview = [this](QWidget*, const QString& file, const QString& id,
                                  const std::optional<LayerChoice>&) {
            m_single.append({file, id, 0});
        };
        openPrintPreviewMultiple = [this](QWidget*, const QString& file, const QString& id, int page,
                                          const std::optional<LayerChoice>&) {
            m_multiple.append({file, id, page});
        };
    }

    // The window goes first, while the hooks that capture this are still set.
    void cleanup() {
        m_root.reset();
        openPrintPreview = nullptr;
        openPrintPreviewMultiple = nullptr;
    }

    void pageFieldBeforeAndAfterLoad() {
        // push rather than open, so the first checks run before the load finishes.
        PdfPreviewPage* page = push({{QStringLiteral("documentPath"), writePdf("five.pdf", pagesPdf(5))},
                                     {QStringLiteral("documentId"), QStringLiteral("7")}});
        QVERIFY(page);
        // The viewer opens the file from the event loop: the screen is still loading.
        QVERIFY(!page->state()->_isDocumentLoaded);
        QVERIFY(page->loadingLayer()->isVisible());
        // Before the load the label reads "/ 1" and the field is empty. The print tiles are
        // already enabled because a path was given; printWithoutDocument shows them disabled
        // without one.
        QCOMPARE(page->totalPagesLabel()->text(), QStringLiteral("/ 1"));
        QCOMPARE(page->_pageInputController->text(), QString());
        QVERIFY(page->currentPageButton()->buttonEnabled());
        QVERIFY(page->multiplePagesButton()->buttonEnabled());
        QTRY_VERIFY(page->state()->_isDocumentLoaded);
        QVERIFY(!page->loadingLayer()->isVisible());
        // After the load: field "1", label "/ 5", five pages, page 1, and the id "7" stored as an
        // optional.
        QCOMPARE(page->_pageInputController->text(), QStringLiteral("1"));
        QCOMPARE(page->totalPagesLabel()->text(), QStringLiteral("/ 5"));
        QCOMPARE(page->state()->_totalPages, 5);
        QCOMPARE(page->state()->_currentPage, 1);
        QCOMPARE(page->state()->_documentId, std::optional<QString>(QStringLiteral("7")));
        // The side panel, found by object name, keeps the page's fixed panel width.
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("viewerSidePanel"))->width(),
                 PdfPreviewPage::sidePanelWidth);
    }

    void zoom_data() {
        QTest::addColumn<int>("outClicks");
        QTest::addColumn<int>("inClicks");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("outEnabled");
        QTest::addColumn<bool>("inEnabled");
        // The buttons' wiring, a disabled button included; the steps themselves
        // are the viewer state's table (tst_pdf_preview_page_state).
        QTest::newRow("three out stay at 50") << 3 << 0 << "50%" << false << true;
        QTest::newRow("eight in reach 300") << 0 << 8 << "300%" << true << false;
    }
    void zoom() {
        QFETCH(int, outClicks);
        QFETCH(int, inClicks);
        QFETCH(QString, label);
        QFETCH(bool, outEnabled);
        QFETCH(bool, inEnabled);
        PdfPreviewPage* page = open(writePdf("zoom.pdf", pagesPdf(3)));
        QVERIFY(page);
        // Clicks on a disabled button do nothing; the zoom stays in range anyway.
        for (int i = 0; i < outClicks; ++i)
            QTest::mouseClick(page->zoomOutButton(), Qt::LeftButton);
        for (int i = 0; i < inClicks; ++i)
            QTest::mouseClick(page->zoomInButton(), Qt::LeftButton);
        QCOMPARE(page->zoomLabel()->text(), label);
        QCOMPARE(page->zoomOutButton()->isEnabled(), outEnabled);
        QCOMPARE(page->zoomInButton()->isEnabled(), inEnabled);
        // The view's own factor must match the label. For example, "300%" chopped to "300" equals
        // qRound(3.0 × 100).
        QCOMPARE(qRound(page->pdfView()->zoomFactor() * 100), label.chopped(1).toInt());
    }

    void zoomKeysAndPageChangeKeepTheScreensZoom() {
        PdfPreviewPage* page = open(writePdf("zoomkeys.pdf", pagesPdf(4)));
        QVERIFY(page);
        // Ctrl+Plus takes 100 % to 125 %, and two Ctrl+Minus presses then reach 75 %.
        QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("125%"));
        QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("75%"));
        // The platform's zoom keys, and Ctrl+0 back to 100 %.
        QTest::keySequence(page, QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("100%"));
        QTest::keySequence(page, QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("125%"));
        QTest::keyClick(page, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("100%"));
        QCOMPARE(page->pdfView()->zoomFactor(), 1.0);
        QTest::keySequence(page, QKeySequence(QKeySequence::ZoomOut));
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("75%"));
        // A zoom made inside the control gives way to the screen's at the next page change.
        page->pdfView()->setZoomFactor(2.0);
        QTest::mouseClick(page->nextPageButton(), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 2);
        // The next page brings back the screen's 0.75, not the 2.0 set on the view.
        QCOMPARE(page->pdfView()->zoomFactor(), 0.75);
    }

    // One text refused and one taken: which texts are pages is the navigation's
    // table (tst_viewer_navigation); here the field, the state and the control agree.
    void pageFieldRejectsInvalidInput_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expectedPage");
        // Letters are refused: the page stays 2 and the field is rewritten to "2".
        QTest::newRow("letters") << "abc" << 2;
        QTest::newRow("valid") << "4" << 4;
    }
    void pageFieldRejectsInvalidInput() {
        QFETCH(QString, typed);
        QFETCH(int, expectedPage);
        PdfPreviewPage* page = open(writePdf("field.pdf", pagesPdf(5)));
        QVERIFY(page);
        // Starting from page 2 shows that a refused text keeps the page rather than falling back
        // to page 1.
        QTest::mouseClick(page->nextPageButton(), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 2);
        page->_pageInputController->setText(typed);
        QTest::keyClick(page->_pageInputController, Qt::Key_Return);
        QCOMPARE(page->state()->_currentPage, expectedPage);
        QCOMPARE(page->_viewerController->currentPageNumber(), expectedPage);
        // Either way the field ends showing the state's page, in step with the controller.
        QCOMPARE(page->_pageInputController->text(), QString::number(expectedPage));
    }

    void previousAndNextAtBothEnds_data() {
        QTest::addColumn<int>("pages");
        // With one page both arrows stay disabled and the loops run zero times; with three, two
        // next clicks reach page 3.
        QTest::newRow("one page") << 1;
        QTest::newRow("three pages") << 3;
    }
    void previousAndNextAtBothEnds() {
        QFETCH(int, pages);
        PdfPreviewPage* page = open(writePdf("ends.pdf", pagesPdf(pages)));
        QVERIFY(page);
        QVERIFY(!page->previousPageButton()->isEnabled());
        QCOMPARE(page->nextPageButton()->isEnabled(), pages > 1);
        for (int i = 1; i < pages; ++i) {
            QTest::mouseClick(page->nextPageButton(), Qt::LeftButton);
            QCOMPARE(page->state()->_currentPage, i + 1);
            QVERIFY(page->previousPageButton()->isEnabled());
        }
        QVERIFY(!page->nextPageButton()->isEnabled());
        QCOMPARE(page->_pageInputController->text(), QString::number(pages));
        // pages − 1 clicks lead back to page 1, where previous is disabled again.
        for (int i = pages; i > 1; --i)
            QTest::mouseClick(page->previousPageButton(), Qt::LeftButton);
        QCOMPARE(page->state()->_currentPage, 1);
        QVERIFY(!page->previousPageButton()->isEnabled());
    }

    // Qt PDF's own current page never reaches the last page while scrolling;
    // the screen's does, and comes back to the first.
    void scrollingReachesTheLastPage() {
        PdfPreviewPage* page = open(writePdf("scroll.pdf", pagesPdf(6)));
        QVERIFY(page);
        QList<int> changes;
        // Records every pageChanged from the controller, in order.
        connect(page->_viewerController, &ViewerController::pageChanged, page,
                [&changes](int p) { changes << p; });
        QScrollBar* bar = page->pdfView()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // 7-pixel steps cross each page boundary with a small move. The final setValue reaches the
        // maximum, which the steps may skip.
        for (int y = 0; y <= bar->maximum(); y += 7)
            bar->setValue(y);
        bar->setValue(bar->maximum());
        QCOMPARE(page->state()->_currentPage, 6);
        QCOMPARE(page->_pageInputController->text(), QStringLiteral("6"));
        QVERIFY(!page->nextPageButton()->isEnabled());
        // Each new page is reported once, from 2 to 6; page 1 is the starting page and is never
        // reported.
        QCOMPARE(changes, (QList<int>{2, 3, 4, 5, 6}));
        bar->setValue(0);
        QCOMPARE(page->state()->_currentPage, 1);
    }

    void pageKeys() {
        PdfPreviewPage* page = open(writePdf("keys.pdf", pagesPdf(4)));
        QVERIFY(page);
        QWidget* view = page->pdfView();
        // Keys sent to the view: PageDown moves one page, End goes to the last, and PageDown on
        // the last page stays there.
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(page->state()->_currentPage, 2);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(page->state()->_currentPage, 4);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(page->state()->_currentPage, 4);
        QTest::keyClick(view, Qt::Key_PageUp);
        QCOMPARE(page->state()->_currentPage, 3);
        // Home and End also work when sent to the page rather than the view.
        QTest::keyClick(page, Qt::Key_Home);
        QCOMPARE(page->state()->_currentPage, 1);
        // The view shows the page that is current: its top is near the view's top.
        QTest::keyClick(page, Qt::Key_End);
        const PageLayout layout = page->pdfView()->pageLayout();
        const int scroll = page->pdfView()->verticalScrollBar()->value();
        // Page 4's rectangle must overlap the visible range from scroll to scroll plus the
        // viewport height.
        QVERIFY(layout.pageRect(4).bottom() >= scroll);
        QVERIFY(layout.pageRect(4).top() <= scroll + page->pdfView()->viewport()->height());
    }

    void hooksReceiveUnknownWithoutDocumentId() {
        const QString path = writePdf("noid.pdf", pagesPdf(3));
        // A null id means no documentId argument, so the state holds none and the hooks receive
        // "unknown".
        PdfPreviewPage* page = open(path, QString());
        QVERIFY(page);
        QVERIFY(!page->state()->_documentId);
        QTest::mouseClick(page->nextPageButton(), Qt::LeftButton);
        QTest::mouseClick(page->multiplePagesButton(), Qt::LeftButton);
        QCOMPARE(m_multiple.size(), 1);
        QCOMPARE(m_multiple[0].file, path);
        QCOMPARE(m_multiple[0].documentId, QStringLiteral("unknown"));
        // One next click from page 1 gives page 2.
        QCOMPARE(m_multiple[0].currentPage, 2);
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(m_single.size(), 1);
        QCOMPARE(m_single[0].documentId, QStringLiteral("unknown"));
        // The single-page hook gets a temporary copy, not the source path.
        QVERIFY(m_single[0].file.endsWith(QStringLiteral("/tavrel_docs/preview_page_temp.pdf")));
    }

    void multiplePagesPassesTheIdAndCurrentPage() {
        PdfPreviewPage* page = open(writePdf("multi.pdf", pagesPdf(4)), QStringLiteral("doc-9"));
        QVERIFY(page);
        // End on a four-page document reaches page 4, which the hook receives.
        QTest::keyClick(page->pdfView(), Qt::Key_End);
        QTest::mouseClick(page->multiplePagesButton(), Qt::LeftButton);
        QCOMPARE(m_multiple.size(), 1);
        QCOMPARE(m_multiple[0].documentId, QStringLiteral("doc-9"));
        QCOMPARE(m_multiple[0].currentPage, 4);
        // Without the hook nothing happens and nothing fails.
        openPrintPreviewMultiple = nullptr;
        QTest::mouseClick(page->multiplePagesButton(), Qt::LeftButton);
        // No message is shown either.
        QCOMPARE(messageText(page), QString());
    }

    void printWithoutDocument_data() {
        QTest::addColumn<bool>("withArguments");
        QTest::addColumn<int>("modifier");
        // P prints with either Control or Meta held.
        QTest::newRow("no arguments, Control") << false << int(Qt::ControlModifier);
        QTest::newRow("no arguments, Command") << false << int(Qt::MetaModifier);
        // Arguments with an id but no documentPath.
        QTest::newRow("no path, Control") << true << int(Qt::ControlModifier);
    }
    void printWithoutDocument() {
        QFETCH(bool, withArguments);
        QFETCH(int, modifier);
        TestSupport::DiagnosticCapture console;
        RouteArguments arguments;
        if (withArguments)
            arguments.insert(QStringLiteral("documentId"), QStringLiteral("5"));
        PdfPreviewPage* page = push(arguments);
        QVERIFY(page);
        // The missing-path diagnostic appears only when arguments exist but lack the path; with no
        // arguments at all it is not printed.
        QCOMPARE(console.contains(QStringLiteral("Nessun documentPath fornito negli arguments.")),
                 withArguments);
        QCOMPARE(page->viewingAreaMessage()->text(), QStringLiteral("No document loaded"));
        QVERIFY(page->viewingAreaMessage()->isVisible());
        QVERIFY(!page->loadingLayer()->isVisible());
        QVERIFY(!page->currentPageButton()->buttonEnabled());
        QVERIFY(!page->multiplePagesButton()->buttonEnabled());
        // Printing with no document shows a message, logs "No PDF loaded" and never calls the
        // hook.
        QTest::keyClick(page, Qt::Key_P, Qt::KeyboardModifiers(modifier));
        QTRY_COMPARE(messageText(page), QStringLiteral("No document loaded!"));
        QVERIFY(console.contains(QStringLiteral("No PDF loaded")));
        QVERIFY(m_single.isEmpty());
        // A disabled tile ignores clicks.
        QTest::mouseClick(page->multiplePagesButton(), Qt::LeftButton);
        QVERIFY(m_multiple.isEmpty());
    }

    // The screen has read the file but the viewer has not shown it yet: it is
    // on no page, and the copy of "page 0" fails with a message.
    void printBeforeTheViewerShowsThePage() {
        TestSupport::DiagnosticCapture console;
        const QString path = writePdf("early.pdf", pagesPdf(2));
        // The render thread, which reads the document, is held busy until the checks are done.
        TestSupport::HeldPool held(ViewerThreads::renderPool());
        QVERIFY(held.isHeld());
        PdfPreviewPage* page = push({{QStringLiteral("documentPath"), path}});
        QVERIFY(page);
        QVERIFY(!page->state()->_isDocumentLoaded);
        // The controller has shown nothing yet, so it reports page 0.
        QCOMPARE(page->_viewerController->currentPageNumber(), 0);
        // Sets the document directly, so the screen has one while the controller is still on page
        // 0; the copy of page 0 then fails.
        page->state()->_pdfDocument = std::make_shared<OpenedPdf>(OpenedPdf::readFile(path));
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        // The failure reaches both the message bar and the console.
        QTRY_COMPARE(messageText(page), QStringLiteral("Error generating temporary document!"));
        QVERIFY(console.contains(QStringLiteral("Error generating temporary PDF: ")));
        QVERIFY(m_single.isEmpty());
        QVERIFY(!page->state()->_isPrintingCurrentPage); // the next request may run
    }

    void unopenableFile() {
        TestSupport::DiagnosticCapture console;
        const QString path = m_files.filePath("broken.pdf");
        // Plain text, so opening it fails.
        QVERIFY(PdfFixture::writeFile(path, QByteArray("this is not a PDF at all\n")));
        PdfPreviewPage* page = push({{QStringLiteral("documentPath"), path}});
        QVERIFY(page);
        // Both flags are needed: failed alone could be seen before loading is reported over.
        QTRY_VERIFY(page->state()->_viewerFailed && !page->state()->_isLoading);
        QVERIFY(!page->loadingLayer()->isVisible());
        QCOMPARE(page->viewingAreaMessage()->text(), PdfPreviewPage::loadErrorText);
        QVERIFY(page->viewingAreaMessage()->isVisible());
        QVERIFY(console.contains(QStringLiteral("Errore durante il caricamento del PDF da arguments: ")));
        // The load error appears both in the viewing area and in the message bar.
        QCOMPARE(messageText(page), PdfPreviewPage::loadErrorText);
        QVERIFY(!page->navigationHeading()->isVisible());
        // A failed load counts as no document for printing.
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(messageText(page), QStringLiteral("No document loaded!"));
        QVERIFY(m_single.isEmpty());
        // Back is there and leaves the screen.
        QVERIFY(page->backButton()->isVisible());
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(m_root->navigator()->currentRoute(), QStringLiteral("/documentList"));
    }

    // While the viewer is still opening the file, the loading layer leaves Back free.
    void loadingLayerLeavesBackFree() {
        PdfPreviewPage* page = push({{QStringLiteral("documentPath"), writePdf("slow.pdf", pagesPdf(2))}});
        QVERIFY(page);
        QVERIFY(page->loadingLayer()->isVisible());
        // Maps the centre of Back into page coordinates; childAt there must be Back itself, so the
        // loading layer leaves it uncovered. The zoom-in button's centre, by contrast, hits
        // another widget.
        const QPoint backCentre = page->backButton()->mapTo(page, page->backButton()->rect().center());
        QCOMPARE(page->childAt(backCentre), page->backButton());
        const QPoint panelSpot = page->zoomInButton()->mapTo(page, page->zoomInButton()->rect().center());
        QVERIFY(page->childAt(panelSpot) != page->zoomInButton()); // the rest is covered
        QTRY_VERIFY(page->state()->_isDocumentLoaded);
    }

    void currentPagePrintCopiesThePage_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("rotate");
        QTest::newRow("portrait") << 612.0 << 792.0 << 0;
        // Each row gives the middle page a size and a /Rotate value that the copy must keep.
        QTest::newRow("turned 90 degrees") << 612.0 << 792.0 << 90;
        QTest::newRow("landscape turned 270") << 842.0 << 595.0 << 270;
    }
    void currentPagePrintCopiesThePage() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, rotate);
        TestSupport::DiagnosticCapture console;
        // The page to print is the second one; the others differ from it.
        const QByteArray bytes = PdfFixture::makePdf({PdfFixture::PageRecipe::sized(400, 500),
                                                      PdfFixture::PageRecipe::sized(width, height, rotate),
                                                      PdfFixture::PageRecipe::sized(300, 300)});
        PdfPreviewPage* page = open(writePdf("rotated.pdf", bytes));
        QVERIFY(page);
        QTest::mouseClick(page->nextPageButton(), Qt::LeftButton);
        QCOMPARE(page->_viewerController->currentPageNumber(), 2);
        // The tile starts a build; the Ctrl+P that follows arrives while that build is still
        // running.
        QTest::mouseClick(page->currentPageButton(), Qt::LeftButton);
        // A second request while the first is building is refused.
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(m_single.size(), 1);
        // Every page file the viewer builds has been built: only the first was.
        QVERIFY(TestSupport::waitForPool(ViewerThreads::pool()));
        QCOMPARE(m_single.size(), 1);
        QCOMPARE(console.lines().filter(QStringLiteral("Temporary PDF for preview created at: ")).size(), 1);
        // The single hook receives the document id, and the console names the file it was given.
        QCOMPARE(m_single[0].documentId, QStringLiteral("42"));
        QVERIFY(
            console.contains(QStringLiteral("Temporary PDF for preview created at: ") + m_single[0].file));

        // The copy has one page with the source page's media box size and /Rotate, and a missing
        // /Rotate counts as 0. For example, the landscape row must give a 842 × 595 box with
        // rotate 270.
        OpenedPdf copy = OpenedPdf::readFile(m_single[0].file);
        QCOMPARE(copy.pageCount(), 1);
        QPDFPageObjectHelper copied = copy.page(0);
        const QPDFObjectHandle::Rectangle box = copied.getMediaBox().getArrayAsRectangle();
        QCOMPARE(box.urx - box.llx, width);
        QCOMPARE(box.ury - box.lly, height);
        QPDFObjectHandle turned = copied.getAttribute("/Rotate", false);
        QCOMPARE(turned.isInteger() ? int(turned.getIntValue()) : 0, rotate);

        // Once the screen has opened, the next request runs again.
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(m_single.size(), 2);
    }

    void bookmarkTree() {
        using PdfFixture::Destination;
        TestSupport::DiagnosticCapture console;
        const QList<PdfFixture::OutlineRecipe> outline{
            {QStringLiteral("Intro"), Destination::Explicit, 0, {}},
            {QStringLiteral("Chapter"),
             Destination::Explicit,
             2,
             {{QStringLiteral("Section"), Destination::Explicit, 2, {}},
              {QStringLiteral("Later"), Destination::Explicit, 4, {}}}},
            {QStringLiteral("<b>Not bold</b>"), Destination::None, 0, {}},
            {QStringLiteral("Outside"), Destination::OutsideDocument, 0, {}},
        };
        // Six pages. Chapter and Section point to page index 2, Later to index 4, one entry has no
        // destination, and one points outside the document.
        const QByteArray bytes = PdfFixture::makePdf(
            QList<PdfFixture::PageRecipe>(6, PdfFixture::PageRecipe::sized(612, 792)), outline);
        PdfPreviewPage* page = open(writePdf("outline.pdf", bytes));
        QVERIFY(page);
        BookmarkTreeView* tree = page->bookmarkTree();
        QVERIFY(page->navigationHeading()->isVisible());
        QVERIFY(tree->isVisible());
        // Only top-level rows at first, and Intro is active on page 1.
        QCOMPARE(rowTitles(tree), (QStringList{"Intro", "Chapter", "<b>Not bold</b>", "Outside"}));
        QCOMPARE(activeTitle(tree), QStringLiteral("Intro"));
        // Intro has no children, so it has no expander; Chapter has one.
        QVERIFY(tree->expanderRect(0).isEmpty());
        QVERIFY(!tree->expanderRect(1).isEmpty());

        // A row tap jumps; the page change opens the parent and marks its child.
        tapRow(tree, 1);
        // Chapter's page index 2 gives page 3.
        QCOMPARE(page->state()->_currentPage, 3);
        QVERIFY(console.contains(QStringLiteral("Tap su bookmark: Chapter")));
        QVERIFY(console.contains(QStringLiteral("Salto a pagina: 3")));
        QCOMPARE(rowTitles(tree),
                 (QStringList{"Intro", "Chapter", "Section", "Later", "<b>Not bold</b>", "Outside"}));
        // Section also points to index 2 and is marked rather than its parent Chapter; its indent
        // is 1, one level under Chapter's 0.
        QCOMPARE(activeTitle(tree), QStringLiteral("Section"));
        QCOMPARE(tree->rows()[2].indent, 1);
        QCOMPARE(tree->rows()[1].indent, 0);

        // The expander closes and opens the children; row taps never do.
        tapExpander(tree, 1);
        QCOMPARE(rowTitles(tree), (QStringList{"Intro", "Chapter", "<b>Not bold</b>", "Outside"}));
        QCOMPARE(activeTitle(tree), QString()); // the active child is hidden
        QCOMPARE(page->state()->_currentPage, 3);
        tapExpander(tree, 1);
        QCOMPARE(rowTitles(tree).size(), 6);

        // An entry without destination only says so.
        console.clear();
        // With Chapter open, row 4 is the entry without a destination.
        tapRow(tree, 4);
        QVERIFY(console.contains(QStringLiteral("Bookmark senza destinazione")));
        QCOMPARE(page->state()->_currentPage, 3);

        // Page 0 (a page outside the document) is asked for, ignored and reported.
        console.clear();
        // Row 5, Outside, asks for page 0. The jump is ignored, and both the page and the field
        // stay at 3.
        tapRow(tree, 5);
        QVERIFY(console.contains(QStringLiteral("Salto a pagina: 0")));
        QVERIFY(console.contains(QStringLiteral("jump ignored")));
        QCOMPARE(page->state()->_currentPage, 3);
        QCOMPARE(page->_pageInputController->text(), QStringLiteral("3"));
    }

    void bookmarkTreeScrollsToTheActiveRow() {
        using PdfFixture::Destination;
        QList<PdfFixture::OutlineRecipe> outline;
        for (int i = 0; i < 40; ++i)
            outline.append({QStringLiteral("Entry %1").arg(i + 1), Destination::Explicit, i, {}});
        const QByteArray bytes = PdfFixture::makePdf(
            QList<PdfFixture::PageRecipe>(40, PdfFixture::PageRecipe::sized(300, 300)), outline);
        PdfPreviewPage* page = open(writePdf("long-outline.pdf", bytes));
        QVERIFY(page);
        BookmarkTreeView* tree = page->bookmarkTree();
        QScrollBar* bar = page->_bookmarkScrollController;
        // Waits until the tree can scroll at all.
        QTRY_VERIFY(bar->maximum() > 0);
        page->_pageInputController->setText(QStringLiteral("6"));
        QTest::keyClick(page->_pageInputController, Qt::Key_Return);
        // Page 6 activates Entry 6 and starts an animated scroll, which the test waits out.
        QCOMPARE(activeTitle(tree), QStringLiteral("Entry 6"));
        QTRY_VERIFY(tree->isAnimating());
        QTRY_VERIFY(!tree->isAnimating());
        // Entry 6 is row 5, so the scroll ends at five row heights, capped at the bar's maximum.
        QCOMPARE(bar->value(), std::min(5 * BookmarkTreeView::rowHeight, bar->maximum()));
        page->_pageInputController->setText(QStringLiteral("40"));
        QTest::keyClick(page->_pageInputController, Qt::Key_Return);
        // Page 40 activates the last row, which scrolls the tree to its end.
        QTRY_VERIFY(!tree->isAnimating() && bar->value() == bar->maximum());
    }

    // A page change inside a closed chapter opens it and brings the row into view.
    void bookmarkTreeOpensAndRevealsTheActiveRow() {
        using PdfFixture::Destination;
        QList<PdfFixture::OutlineRecipe> outline;
        for (int chapter = 0; chapter < 2; ++chapter) {
            // Chapter n points to page index 12 × (n − 1), and its sections to the twelve pages
            // that follow.
            PdfFixture::OutlineRecipe recipe{
                QStringLiteral("Chapter %1").arg(chapter + 1), Destination::Explicit, chapter * 12, {}};
            for (int i = 0; i < 12; ++i)
                recipe.children.append({QStringLiteral("Section %1").arg(chapter * 12 + i + 1),
                                        Destination::Explicit,
                                        chapter * 12 + i,
                                        {}});
            outline.append(recipe);
        }
        const QByteArray bytes = PdfFixture::makePdf(
            QList<PdfFixture::PageRecipe>(24, PdfFixture::PageRecipe::sized(300, 300)), outline);
        PdfPreviewPage* page = open(writePdf("chapters.pdf", bytes));
        QVERIFY(page);
        BookmarkTreeView* tree = page->bookmarkTree();
        QCOMPARE(rowTitles(tree), (QStringList{"Chapter 1", "Chapter 2"}));
        // End reaches page 24, whose entry is Section 24.
        QTest::keyClick(page->pdfView(), Qt::Key_End);
        QCOMPARE(activeTitle(tree), QStringLiteral("Section 24"));
        // Two chapter rows plus Chapter 2's twelve sections make 14; Chapter 1 stays closed.
        QCOMPARE(rowTitles(tree).size(), 14); // only Chapter 2 opened
        QTRY_VERIFY(tree->isAnimating());
        QTRY_VERIFY(!tree->isAnimating());
        QScrollBar* bar = page->_bookmarkScrollController;
        QVERIFY(bar->maximum() > 0);
        // Section 24 is row 13 (Chapter 1, Chapter 2, then rows 2 to 13 for its sections), so the
        // scroll ends at 13 row heights, capped at the maximum.
        QCOMPARE(bar->value(), std::min(13 * BookmarkTreeView::rowHeight, bar->maximum()));
        const int rowTop = tree->rowRect(13).top();
        QVERIFY(rowTop >= 0);
        // The active row lies wholly inside the viewport.
        QVERIFY(rowTop + BookmarkTreeView::rowHeight <= tree->viewport()->height());
    }

    void documentWithoutOutlineShowsNoTree() {
        PdfPreviewPage* page = open(writePdf("plain.pdf", pagesPdf(2)));
        QVERIFY(page);
        // Without an outline the bookmark list is empty, and both the heading and the tree are
        // hidden.
        QVERIFY(page->state()->_bookmarks.isEmpty());
        QVERIFY(!page->navigationHeading()->isVisible());
        QVERIFY(!page->bookmarkTree()->isVisible());
    }

    void find() {
        // The word appears on pages 3 and 40 of 45, as the counts and jumps below confirm.
        const QByteArray bytes = TextPdfFixture::makeNumberedPdf(45, QStringLiteral("needle"), {3, 40});
        PdfPreviewPage* page = open(writePdf("find.pdf", bytes));
        QVERIFY(page);
        ViewerFindBar* bar = page->findBar();
        QVERIFY(!bar->isVisible());
        QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("needle"));
        // From page 1 the first match is on page 3, so the count reads "1 of 2".
        QTRY_COMPARE(bar->countText(), QStringLiteral("1 of 2"));
        QTRY_VERIFY(!bar->isSearching());
        QTRY_COMPARE(page->state()->_currentPage, 3);
        QTRY_COMPARE(page->pdfView()->markedPage(), 3);
        // Return moves on to the next match, on page 40.
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(bar->countText(), QStringLiteral("2 of 2"));
        QTRY_COMPARE(page->state()->_currentPage, 40);
        QCOMPARE(page->_pageInputController->text(), QStringLiteral("40"));
        QTRY_COMPARE(page->pdfView()->markedPage(), 40);
        // The match is in view.
        const PageLayout layout = page->pdfView()->pageLayout();
        const int scroll = page->pdfView()->verticalScrollBar()->value();
        const int viewHeight = page->pdfView()->viewport()->height();
        QVERIFY(layout.pageRect(40).top() < scroll + viewHeight);
        // Page 40's top must start inside the view and be no more than 150 pixels above its top
        // edge.
        QVERIFY(layout.pageRect(40).top() + 150 > scroll);
        // Enter wraps; Shift+Enter, Shift+F3 and the platform's Find Previous go back.
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(page->state()->_currentPage, 3);
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(page->state()->_currentPage, 40);
        QTest::keyClick(page, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(page->state()->_currentPage, 3);
        QCOMPARE(bar->countText(), QStringLiteral("1 of 2"));
        QTest::keyClick(page, Qt::Key_F3);
        QTRY_COMPARE(page->state()->_currentPage, 40);
        // Each platform binding for Find Previous goes back to page 3; F3 then returns to 40, so
        // every binding starts from the same match.
        for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::FindPrevious)) {
            QTest::keySequence(page, keys);
            QTRY_COMPARE(page->state()->_currentPage, 3);
            QTest::keyClick(page, Qt::Key_F3);
            QTRY_COMPARE(page->state()->_currentPage, 40);
        }
        // Each Find Next binding from page 40 wraps to page 3; Shift+F3 restores 40 for the next
        // binding.
        for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::FindNext)) {
            QTest::keySequence(page, keys);
            QTRY_COMPARE(page->state()->_currentPage, 3);
            QTest::keyClick(page, Qt::Key_F3, Qt::ShiftModifier);
            QTRY_COMPARE(page->state()->_currentPage, 40);
        }

        // One letter searches nothing.
        bar->field()->setText(QStringLiteral("e"));
        QVERIFY(!bar->isSearching());
        QCOMPARE(bar->matchCount(), 0);
        QCOMPARE(bar->countText(), QString());

        // A word that is not there moves nothing.
        bar->field()->clear();
        QTest::keyClicks(bar->field(), QStringLiteral("haystackless"));
        QTRY_VERIFY(!bar->isSearching());
        QCOMPARE(bar->countText(), QStringLiteral("0 of 0"));
        // Return with no match leaves the page alone and clears the mark.
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(page->state()->_currentPage, 40);
        QTRY_COMPARE(page->pdfView()->markedPage(), 0);

        // A new search starts from the page on screen.
        bar->field()->setText(QStringLiteral("needle"));
        QTRY_VERIFY(!bar->isSearching());
        // The count starts at the match on page 40, where the screen is.
        QCOMPARE(bar->countText(), QStringLiteral("2 of 2"));
        QTRY_COMPARE(page->state()->_currentPage, 40);

        // Escape hides the bar and clears the mark but keeps the page.
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(page->pdfView()->markedPage(), 0);
        QCOMPARE(page->state()->_currentPage, 40);
    }
};

QTEST_MAIN(TestViewerPage)
#include "tst_viewer_page.moc"
