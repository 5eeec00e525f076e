/*
 * Checks the viewer's layer panel against a generated layered PDF: the tree it shows, radio groups
 * and locked layers, the rendered page after a toggle, and what a current-page print carries. Each
 * test writes pattern.pdf and shows the viewer on it. click presses a layer control and waits for
 * the page's layerChoiceShown signal before the test looks at the view. squareShown renders a page
 * of the document the controller serves now and samples one pixel of a layer's region to see
 * whether that layer is drawn. The print hook is replaced to collect the printed file paths, which
 * are then read back as text or through qpdf.
 */
#include "layer_fixture.h"
#include "navigation/open_print_preview.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_source.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPdfDocument>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Renders an item and its children as one string. A radio button gets "(o) " and any other button
// gets "[x] ", so "[x]" marks a check-style control, not a checked one. A disabled control adds "
// locked", an item without a widget uses its column-0 text, and children follow in braces
// separated by "; ". For example: "Sizes {(o) Size S {[x] Seam allowance}; (o) Size M}".
QString describe(QTreeWidget* tree, QTreeWidgetItem* item) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(tree->itemWidget(item, 0))) {
        text = (qobject_cast<QRadioButton*>(button) ? QStringLiteral("(o) ") : QStringLiteral("[x] ")) +
               button->text();
        if (!button->isEnabled())
            text += QStringLiteral(" locked");
    } else {
        text = item->text(0);
    }
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << describe(tree, item->child(i));
    if (!children.isEmpty())
        text += QStringLiteral(" {") + children.join(QStringLiteral("; ")) + QLatin1Char('}');
    return text;
}

// One string per top-level item, in tree order.
QStringList treeText(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << describe(tree, tree->topLevelItem(i));
    return out;
}

// Whether the square of a layer shows on page `page` (1-based) of the document the view shows now.
bool squareShown(PdfPreviewPage* screen, int page, const QString& layer) {
    // Opening the source again renders the document with the layer choice applied now; a source
    // that is not ready counts as the square not shown.
    const std::unique_ptr<ViewerSource::Opened> opened = screen->_viewerController->source()->open();
    if (!opened->isReady())
        return false;
    const QImage image = opened->document()->render(page - 1, QSize(360, 252)); // one pixel per point
    // Only the first non-annotation region of the named layer decides. A layer with no such region
    // gives false.
    for (const LayerFixture::Region& region : LayerFixture::regions()) {
        if (region.layer != layer || region.annotation)
            continue;
        const QRgb pixel = image.pixel(region.centre);
        // Each channel must lie within 40 of the region's colour. For example, a sampled red of
        // 205 against 230 passes, and 185 against 230 fails.
        return qAbs(qRed(pixel) - region.red) < 40 && qAbs(qGreen(pixel) - region.green) < 40 &&
               qAbs(qBlue(pixel) - region.blue) < 40;
    }
    return false;
}

// Lists the layers whose controls are checked, in the panel's layer order rather than click order;
// layers without a control are skipped.
QStringList checked(LayerPanel* panel) {
    QStringList out;
    for (const Layer& layer : panel->layers().layers)
        if (QAbstractButton* button = panel->buttonFor(layer.name); button && button->isChecked())
            out << layer.name;
    return out;
}

} // namespace

// The layer panel against a generated layered document.
class TestViewerLayers : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    std::unique_ptr<TavrelVelquist> m_root;
    QStringList m_printed;

    // Writes the bytes over pattern.pdf and shows the viewer with document id "9"; returns null if
    // the write fails.
    PdfPreviewPage* open(const QByteArray& bytes) {
        const QString path = m_files.filePath(QStringLiteral("pattern.pdf"));
        if (!PdfFixture::writeFile(path, bytes))
            return nullptr;
        TestSupport::ShownViewer shown = TestSupport::showViewer(path, QStringLiteral("9"));
        m_root = std::move(shown.root);
        return shown.page;
    }

    // Clicks a layer's control and waits until the view shows the result.
    bool click(PdfPreviewPage* page, const QString& layer) {
        // The spy exists before the click, so a signal sent during the click itself is counted.
        QSignalSpy shown(page, &PdfPreviewPage::layerChoiceShown);
        QAbstractButton* button = page->layerPanel()->buttonFor(layer);
        // An unknown layer name returns false without clicking anything.
        if (!button)
            return false;
        button->click();
        // Waits up to 10 s for at least one layerChoiceShown signal and returns false on timeout.
        return QTest::qWaitFor([&] { return shown.count() > 0; }, 10000);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
    }

    void init() {
        m_printed.clear();
        openPrintPreview = [this](QWidget*, const QString& file, const QString&,
                                  const std::optional<LayerChoice>&) { m_printed << file; };
    }

    void cleanup() {
        m_root.reset();
        openPrintPreview = nullptr;
    }

    void thePanelShowsTheLayerTree() {
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf());
        QVERIFY(page);
        QVERIFY(page->layersHeading()->isVisible());
        QCOMPARE(page->layersHeading()->text(), QStringLiteral("LAYERS"));
        QVERIFY(page->layerPanel()->isVisible());
        QCOMPARE(
            treeText(page->layerPanel()->tree()),
            (QStringList{"[x] Grid locked", "Sizes {(o) Size S {[x] Seam allowance}; (o) Size M; (o) Size L}",
                         "[x] Notes"}));
        // Default configuration: Grid, Size S and Seam allowance are on; Size M, Size L and Notes
        // are off.
        QCOMPARE(checked(page->layerPanel()), (QStringList{"Grid", "Size S", "Seam allowance"}));
        // No choice exists until a layer is changed.
        QVERIFY(!page->layerChoice());
    }

    void radioGroupsAndLockedLayers() {
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf());
        QVERIFY(page);
        LayerPanel* panel = page->layerPanel();
        // Size M shares a radio group with Size S, so Size S turns off, while Seam allowance,
        // shown under Size S, stays checked.
        QVERIFY(click(page, QStringLiteral("Size M")));
        QCOMPARE(checked(panel), (QStringList{"Grid", "Seam allowance", "Size M"}));
        QVERIFY(click(page, QStringLiteral("Size L")));
        QCOMPARE(checked(panel), (QStringList{"Grid", "Seam allowance", "Size L"}));
        // The one on can be turned off: then no size shows.
        QVERIFY(click(page, QStringLiteral("Size L")));
        QCOMPARE(checked(panel), (QStringList{"Grid", "Seam allowance"}));
        // After a change the page holds a choice whose on list matches the checked controls.
        QVERIFY(page->layerChoice());
        QCOMPARE(page->layerChoice()->on, (QStringList{"Grid", "Seam allowance"}));
        // A locked layer's control does nothing.
        QAbstractButton* grid = panel->buttonFor(QStringLiteral("Grid"));
        QVERIFY(!grid->isEnabled());
        // A disabled button ignores the mouse, so Grid stays on in both the control and the
        // choice.
        QTest::mouseClick(grid, Qt::LeftButton);
        QVERIFY(grid->isChecked());
        QVERIFY(page->layerChoice()->isOn(QStringLiteral("Grid")));

        // Show all and Default report through the same signal. This spy lives across both clicks,
        // so it counts 1 and then 2.
        QSignalSpy shown(page, &PdfPreviewPage::layerChoiceShown);
        panel->showAllButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        // Six is every layer in the tree: Grid, the three sizes, Seam allowance and Notes.
        QCOMPARE(checked(panel).size(), 6);
        panel->defaultButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 10000);
        QCOMPARE(checked(panel), (QStringList{"Grid", "Size S", "Seam allowance"}));
    }

    void togglingALayerChangesThePageAndKeepsPageAndZoom() {
        // On page 2, under the default configuration, the Size S square shows and the Size M
        // square does not.
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf(3));
        QVERIFY(page);
        QVERIFY(!squareShown(page, 2, QStringLiteral("Size M")));
        QVERIFY(squareShown(page, 2, QStringLiteral("Size S")));
        page->_viewerController->jumpToPage(2);
        QTRY_COMPARE(page->state()->_currentPage, 2);
        // One zoom step in from 100 % gives 1.25.
        page->state()->_zoomIn();
        QCOMPARE(page->state()->_zoomLevel, 1.25);

        // The toggle must keep page 2 and 125 % in both the screen state and the controller, keep
        // the page count at 3, and update the document rendered in the view.
        QVERIFY(click(page, QStringLiteral("Size M")));
        QVERIFY(squareShown(page, 2, QStringLiteral("Size M")));
        QVERIFY(!squareShown(page, 2, QStringLiteral("Size S")));
        QCOMPARE(page->state()->_currentPage, 2);
        QCOMPARE(page->_viewerController->currentPageNumber(), 2);
        QCOMPARE(page->state()->_zoomLevel, 1.25);
        QCOMPARE(page->_viewerController->zoomLevel(), 1.25);
        QCOMPARE(page->state()->_totalPages, 3);
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("125%"));

        // Notes, off by default, turns on and its square appears.
        QVERIFY(click(page, QStringLiteral("Notes")));
        QVERIFY(squareShown(page, 2, QStringLiteral("Notes")));
        QCOMPARE(page->state()->_currentPage, 2);
    }

    void currentPagePrintCarriesTheChoice() {
        PdfPreviewPage* page = open(LayerFixture::makeLayeredPdf());
        QVERIFY(page);
        QVERIFY(click(page, QStringLiteral("Size M")));
        QVERIFY(click(page, QStringLiteral("Notes")));
        // Calls the print handler directly. The printed file is read as text and must hold the
        // words of the layers now on, Size M and Notes, as well as ALWAYS.
        page->state()->_handlePrintCurrentPage();
        QTRY_COMPARE_WITH_TIMEOUT(m_printed.size(), 1, 10000);
        bool read = false;
        const QString words = TestSupport::pdfText(m_printed.first(), {}, &read);
        QVERIFY(read);
        QVERIFY(words.contains("SIZEMTEXT"));
        QVERIFY(words.contains("NOTESTEXT"));
        QVERIFY(words.contains("ALWAYS"));

        // Without a choice the page is handed over with the default configuration applied.
        PdfPreviewPage* again = open(LayerFixture::makeLayeredPdf());
        QVERIFY(again);
        again->state()->_handlePrintCurrentPage();
        QTRY_COMPARE_WITH_TIMEOUT(m_printed.size(), 2, 10000);
        // qpdf --qdf writes the file uncompressed to standard output ("-"), so the content
        // stream's "(…) Tj" operators can be searched as bytes. Their absence shows the off
        // layers' text is gone from the content itself. qpdf must be on the PATH.
        QProcess qdf;
        qdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), m_printed.last(), QStringLiteral("-")});
        QVERIFY(qdf.waitForFinished(30000));
        const QByteArray content = qdf.readAllStandardOutput();
        QVERIFY(!content.contains("(SIZEMTEXT) Tj"));
        QVERIFY(!content.contains("(NOTESTEXT) Tj"));
        QVERIFY(content.contains("(ALWAYS) Tj"));
    }

    void aDocumentWithoutLayersShowsNoPanel() {
        // A single 300×300 page with no layers.
        PdfPreviewPage* page = open(PdfFixture::makePdf({PdfFixture::PageRecipe::sized(300, 300)}));
        QVERIFY(page);
        QVERIFY(!page->layersHeading()->isVisible());
        QVERIFY(!page->layerPanel()->isVisible());
        QVERIFY(!page->layerChoice());
    }
};

QTEST_MAIN(TestViewerLayers)
#include "tst_viewer_layers.moc"
