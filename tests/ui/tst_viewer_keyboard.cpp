/*
 * Drives the PDF viewer screen with the keyboard alone and checks the accessible names a screen
 * reader would read. Each test writes a generated PDF into a temporary folder and shows the viewer
 * on it through TestSupport::showViewer. It then walks focus with Tab or sends keys to specific
 * controls. tabRound gathers one pass of the focus chain so a test can compare its order, and
 * accessibleName asks Qt's accessibility layer for the Name text of each control reached. init
 * replaces the print hook so a print request only records the file, and cleanup destroys the
 * window before clearing that hook.
 */
#include "components/app_footer.h"
#include "components/secondary_button.h"
#include "layer_fixture.h"
#include "navigation/open_print_preview.h"
#include "pdf_fixture.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/bookmark_tree_view.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_find_bar.h"
#include "viewer/viewer_pdf_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using PdfFixture::Destination;
using PdfFixture::PageRecipe;

namespace {

// Reads the Name role from Qt's accessibility interface; a widget with no interface gives an empty
// string, which the tests count as unnamed.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Formats a widget as its class name plus its quoted accessible name for failure messages; a null
// widget prints "(none)", so lost focus shows up in the output.
QString describe(QWidget* widget) {
    if (!widget)
        return QStringLiteral("(none)");
    return QString::fromLatin1(widget->metaObject()->className()) + " \"" + accessibleName(widget) + "\"";
}

} // namespace

// The viewer from the keyboard alone, and what a screen reader reads of it.
class TestViewerKeyboard : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the generated PDFs; m_home is the folder that initTestCase makes HOME.
    QTemporaryDir m_files;
    // Owns the window that open shows; replacing it in open or resetting it in cleanup destroys
    // the previous screen, and with it the page pointer that open returned.
    std::unique_ptr<TavrelVelquist> m_root;
    // File paths given to the replaced print hook, one per print request, cleared in init.
    QStringList m_printed;

    // Writes the bytes over keyboard.pdf and shows the viewer on it with document id "42"; returns
    // null if the write fails, so every caller QVERIFYs the result.
    PdfPreviewPage* open(const QByteArray& bytes) {
        const QString path = m_files.filePath(QStringLiteral("keyboard.pdf"));
        if (!PdfFixture::writeFile(path, bytes))
            return nullptr;
        TestSupport::ShownViewer shown = TestSupport::showViewer(path, QStringLiteral("42"));
        // The page stays valid only while this root is alive; the page pointer itself is not
        // owned.
        m_root = std::move(shown.root);
        return shown.page;
    }

    // The controls that Tab reaches from the screen's first focus, in order, once round.
    static QList<QWidget*> tabRound(PdfPreviewPage* page) {
        // Stops at the first widget met a second time or when nothing has focus, and gives up
        // after 60 presses if the chain never repeats. For example, with 14 focusable controls the
        // 15th Tab lands on the first again and the list ends with 14 entries.
        QList<QWidget*> reached;
        for (int i = 0; i < 60; ++i) {
            QWidget* from = QApplication::focusWidget();
            // When nothing has focus, the key goes to the page so that the first Tab still enters
            // the chain.
            QTest::keyClick(from ? from : page, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || reached.contains(now))
                break;
            reached.append(now);
        }
        return reached;
    }

    // Three 612×792 pages with a two-level outline. Intro points to page index 0 and Body to index
    // 1, and Body's child Detail points to index 2, so the entries land on pages 1, 2 and 3.
    static QByteArray outlined() {
        return PdfFixture::makePdf(
            {PageRecipe::sized(612, 792), PageRecipe::sized(612, 792), PageRecipe::sized(612, 792)},
            {{"Intro", Destination::Explicit, 0, {}},
             {"Body", Destination::Explicit, 1, {{"Detail", Destination::Explicit, 2, {}}}}});
    }

private Q_SLOTS:
    // HOME is set before the application starts, so anything it writes under the home folder lands
    // in this run's temporary folder.
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    void init() {
        m_printed.clear();
        // A print request appends the file path here instead of opening a preview; the multi-page
        // hook is left null.
        openPrintPreview = [this](QWidget*, const QString& file, const QString&,
                                  const std::optional<LayerChoice>&) { m_printed.append(file); };
        openPrintPreviewMultiple = nullptr;
    }

    void cleanup() {
        // The screen goes first, while the hook that captures this is still set.
        m_root.reset();
        openPrintPreview = nullptr;
    }

    // Down the side panel in reading order, then the pages, then the footer's link.
    void tabReachesEveryControlInOrder() {
        PdfPreviewPage* page = open(outlined());
        QVERIFY(page);
        // Disabled widgets take no Tab focus, so page 1 would leave the previous-page arrow out of
        // the chain.
        page->_viewerController->jumpToPage(2); // both page arrows usable
        QTRY_COMPARE(page->state()->_currentPage, 2);
        // The round is measured from the page itself, which holds focus when the screen opens.
        QCOMPARE(QApplication::focusWidget(), page);

        const QList<QWidget*> reached = tabRound(page);
        // The cast lets the footer's help link, whose type differs from QWidget, sit in the same
        // list.
        const QList<QWidget*> expected{page->backButton(),
                                       page->currentPageButton(),
                                       page->multiplePagesButton(),
                                       page->projectButton(),
                                       page->bookmarkTree(),
                                       page->zoomOutButton(),
                                       page->zoomInButton(),
                                       page->actualSizeButton(),
                                       page->checkScreenSizeButton(),
                                       page->previousPageButton(),
                                       page->_pageInputController,
                                       page->nextPageButton(),
                                       page->pdfView(),
                                       static_cast<QWidget*>(page->findChild<AppFooter*>()->helpLink())};
        QStringList names;
        for (QWidget* widget : reached)
            names << describe(widget);
        // Only the first expected.size() entries are compared, so focusable widgets after the help
        // link do not fail the test. The message lists every reached widget, and each one must
        // also carry a non-empty name.
        QVERIFY2(reached.mid(0, expected.size()) == expected, qPrintable(names.join(", ")));
        for (QWidget* widget : reached)
            QVERIFY2(!accessibleName(widget).isEmpty(), qPrintable(describe(widget)));
    }

    void layerControlsFollowTheOutlineInTabOrder() {
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf(2));
        QVERIFY(page);
        QVERIFY(page->layerPanel()->isVisible());
        const QList<QWidget*> reached = tabRound(page);
        // Keeps the reached widgets that lie inside the layer panel, still in Tab order.
        QList<QWidget*> layers;
        for (QWidget* widget : reached)
            if (page->layerPanel()->isAncestorOf(widget))
                layers.append(widget);
        QStringList names;
        for (QWidget* widget : layers)
            names << accessibleName(widget);
        // Every layer's switch and both buttons, between the print buttons and the zoom.
        QVERIFY2(names.contains("Show all") && names.contains("Default"), qPrintable(names.join(", ")));
        // More than two means at least one layer switch besides the Show all and Default buttons.
        QVERIFY2(layers.size() > 2, qPrintable(names.join(", ")));
        const qsizetype first = reached.indexOf(layers.first());
        // The layer controls come after the print tiles.
        QVERIFY(first > reached.indexOf(page->multiplePagesButton()));
        // The zoom-out button must follow the last layer control directly, so the layer controls
        // form one unbroken run. For example, with the first at index 5 and six layer controls,
        // zoom out must sit at index 11.
        QCOMPARE(reached.indexOf(page->zoomOutButton()), first + layers.size());
        for (QWidget* widget : layers)
            QVERIFY2(!accessibleName(widget).isEmpty(), qPrintable(describe(widget)));
    }

    void findBarControlsAreReachable() {
        PdfPreviewPage* page = open(outlined());
        QVERIFY(page);
        // Ctrl+F opens the bar and puts the cursor in its field. Tab then visits the previous,
        // next and close buttons in that order.
        QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
        ViewerFindBar* find = page->findBar();
        QTRY_VERIFY(find->isVisible());
        QCOMPARE(QApplication::focusWidget(), find->field());
        QTest::keyClick(find->field(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find->previousButton());
        QTest::keyClick(find->previousButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find->nextButton());
        QTest::keyClick(find->nextButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find->closeButton());
        // Space presses the focused close button, which hides the bar.
        QTest::keyClick(find->closeButton(), Qt::Key_Space);
        QTRY_VERIFY(!find->isVisible());
    }

    void iconOnlyControlsHaveNames() {
        PdfPreviewPage* page = open(outlined());
        QVERIFY(page);
        // With no text on these buttons, the accessible name is all a screen reader can announce.
        const QList<std::pair<QToolButton*, QString>> buttons{
            {page->backButton(), "Back"},
            {page->zoomOutButton(), "Zoom out"},
            {page->zoomInButton(), "Zoom in"},
            {page->previousPageButton(), "Previous page"},
            {page->nextPageButton(), "Next page"},
            {page->findBar()->previousButton(), "Previous match"},
            {page->findBar()->nextButton(), "Next match"},
            {page->findBar()->closeButton(), "Close find"},
        };
        for (const auto& [button, name] : buttons) {
            QVERIFY(button->text().isEmpty()); // the icon alone shows
            QCOMPARE(accessibleName(button), name);
        }
        // The print tiles are checked apart from the list, because the list holds only QToolButton
        // pointers.
        QCOMPARE(accessibleName(page->currentPageButton()), QStringLiteral("Current Page"));
        QCOMPARE(accessibleName(page->multiplePagesButton()), QStringLiteral("Multiple Pages"));
    }

    // The outline's rows move with the arrow keys; Enter and Space jump to the row's page.
    void outlineRowsJumpFromTheKeyboard() {
        PdfPreviewPage* page = open(outlined());
        QVERIFY(page);
        // Landing on page 2 makes Body the active entry, so the tree's current row is Body when it
        // takes focus.
        page->_viewerController->jumpToPage(2);
        QTRY_COMPARE(page->state()->_currentPage, 2);
        BookmarkTreeView* tree = page->bookmarkTree();
        tree->setFocus(Qt::TabFocusReason);
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Body")); // the active entry
        QTest::keyClick(tree, Qt::Key_Right);                                     // opens it
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Detail"));
        // Detail points to page index 2, so Return jumps to page 3.
        QTest::keyClick(tree, Qt::Key_Return);
        QTRY_COMPARE(page->state()->_currentPage, 3);
        // Home moves to the first row, Intro, whose page index 0 is page 1.
        QTest::keyClick(tree, Qt::Key_Home);
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Intro"));
        QTest::keyClick(tree, Qt::Key_Space);
        QTRY_COMPARE(page->state()->_currentPage, 1);
    }

    void spacePressesThePrintButton() {
        PdfPreviewPage* page = open(outlined());
        QVERIFY(page);
        // Focus is given with a Tab reason, as Tab itself would give it.
        page->currentPageButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->currentPageButton(), Qt::Key_Space);
        // The hook call can arrive after the key press, so the count is polled.
        QTRY_COMPARE(m_printed.size(), 1);
    }
};

QTEST_MAIN(TestViewerKeyboard)
#include "tst_viewer_keyboard.moc"
