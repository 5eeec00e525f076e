// The navigation hooks hand the viewer's choice of layers to the page-range
// print screen, whose preview then shows only those layers.
#include "layer_fixture.h"
#include "navigation/navigator.h"
#include "pdf_fixture.h"
#include "print_hooks.h"
#include "printing/page_range_print.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/printer_utils.h"
#include "screen_harness.h"
#include "tavrel_velquist.h"
#include "test_environment.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"

#include <QAbstractButton>
#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether the square (or bar) of a layer shows on page `page` (0-based) of a document.
bool shown(QPdfDocument* document, int page, const QString& layer) {
    const QImage image = document->render(page, QSize(360, 252)); // one pixel per point
    for (const LayerFixture::Region& region : LayerFixture::regions()) {
        if (region.layer != layer || region.annotation)
            continue;
        const QRgb pixel = image.pixel(region.centre);
        return qAbs(qRed(pixel) - region.red) < 40 && qAbs(qGreen(pixel) - region.green) < 40 &&
               qAbs(qBlue(pixel) - region.blue) < 40;
    }
    return false;
}

} // namespace

class TestPrintHooksLayers : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_pattern;
    std::unique_ptr<TavrelVelquist> m_root;

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_home.path().toUtf8());
        TestSupport::initApplication();
        // No print server here: the screen offers no printer.
        PrinterUtils::setSource([] { return PrinterList{}; });
        m_pattern = m_home.filePath(QStringLiteral("pattern.pdf"));
        QVERIFY(PdfFixture::writeFile(m_pattern, LayerFixture::makeLayeredPdf(3)));
        installPrintHooks();
    }
    void cleanupTestCase() { PrinterUtils::setSource({}); }
    void cleanup() {
        if (!m_root)
            return;
        QPointer<PageRangePrint> state;
        if (auto* screen = qobject_cast<PrintPreviewMultiplePage*>(m_root->navigator()->currentScreen()))
            state = screen->state();
        m_root.reset();
        QTRY_VERIFY(state.isNull()); // its files are gone with it
    }

    // Multiple Pages from the viewer: the pushed screen holds the viewer's
    // choice (none when no layer was changed) and previews those layers.
    void multiplePagesGetsTheViewersChoice_data() {
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QStringList>("shownLayers");
        QTest::addColumn<QStringList>("hiddenLayers");
        // Without a choice the screen gets none and prints the default configuration.
        QTest::newRow("no change: the document's default")
            << QStringList{} << QStringList{"Grid", "Size S", "Seam allowance"}
            << QStringList{"Size M", "Size L", "Notes"};
        QTest::newRow("Size M and Notes")
            << QStringList{"Size M", "Notes"} << QStringList{"Grid", "Seam allowance", "Size M", "Notes"}
            << QStringList{"Size S", "Size L"};
        QTest::newRow("Size L, seam allowance off")
            << QStringList{"Size L", "Seam allowance"} << QStringList{"Grid", "Size L"}
            << QStringList{"Size S", "Size M", "Seam allowance", "Notes"};
    }
    void multiplePagesGetsTheViewersChoice() {
        QFETCH(QStringList, clicked);
        QFETCH(QStringList, shownLayers);
        QFETCH(QStringList, hiddenLayers);
        m_root = std::make_unique<TavrelVelquist>();
        m_root->resize(1280, 800);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        Navigator* navigator = m_root->navigator();
        navigator->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentPath"), m_pattern},
                                                      {QStringLiteral("documentId"), QStringLiteral("7")}});
        auto* viewer = qobject_cast<PdfPreviewPage*>(navigator->currentScreen());
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->state()->_isDocumentLoaded && !viewer->state()->_isLoading, 10000);
        for (const QString& layer : clicked) {
            QSignalSpy done(viewer, &PdfPreviewPage::layerChoiceShown);
            QAbstractButton* button = viewer->layerPanel()->buttonFor(layer);
            QVERIFY(button);
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 10000);
        }
        const std::optional<LayerChoice> choice = viewer->layerChoice();
        QCOMPARE(choice.has_value(), !clicked.isEmpty());
        if (choice)
            for (const QString& layer : shownLayers)
                QVERIFY2(choice->isOn(layer), qPrintable(layer));

        QTest::mouseClick(viewer->multiplePagesButton(), Qt::LeftButton);
        auto* screen = qobject_cast<PrintPreviewMultiplePage*>(navigator->currentScreen());
        QVERIFY(screen);
        QCOMPARE(screen->layers(), choice);
        const LayerChoice defaults = LayerChoice::parse(QStringLiteral("Grid,Size S,Seam allowance"));
        // Without a choice the defaults are read off the UI thread, by the first preview.
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->layers(),
                                  choice ? choice : std::optional<LayerChoice>(defaults), 20000);
        QCOMPARE(screen->file, m_pattern);
        QCOMPARE(screen->documentId, QStringLiteral("7"));

        QTRY_COMPARE_WITH_TIMEOUT(screen->previewState(), QStringLiteral("showing"), 20000);
        QTRY_COMPARE(screen->previewDocument()->status(), QPdfDocument::Status::Ready);
        for (const QString& layer : shownLayers)
            QVERIFY2(shown(screen->previewDocument(), 0, layer), qPrintable(layer + " hidden"));
        for (const QString& layer : hiddenLayers)
            QVERIFY2(!shown(screen->previewDocument(), 0, layer), qPrintable(layer + " shown"));
        // The viewer's own document is left as it was.
        QFile original(m_pattern);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), LayerFixture::makeLayeredPdf(3));
    }

    // The hook knows no screen: from any caller, the pushed screen holds
    // exactly the choice passed (none: the document's default).
    void theHookPassesTheCallersChoice_data() {
        QTest::addColumn<std::optional<LayerChoice>>("choice");
        QTest::newRow("none") << std::optional<LayerChoice>();
        QTest::newRow("Size L only") << std::optional<LayerChoice>(LayerChoice{{"Size L"}});
    }
    void theHookPassesTheCallersChoice() {
        QFETCH(std::optional<LayerChoice>, choice);
        m_root = TestSupport::showRootAt(QStringLiteral("/login"));
        Navigator* navigator = m_root->navigator();
        openPrintPreviewMultiple(navigator->currentScreen(), m_pattern, QStringLiteral("7"), 2, choice);
        auto* screen = qobject_cast<PrintPreviewMultiplePage*>(navigator->currentScreen());
        QVERIFY(screen);
        QCOMPARE(screen->layers(), choice);
        QCOMPARE(screen->_fromPage(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(screen->previewState(), QStringLiteral("showing"), 20000);
    }
};

QTEST_MAIN(TestPrintHooksLayers)
#include "tst_print_hooks_layers.moc"
