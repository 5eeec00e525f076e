// Layers chosen in the viewer reach the printer: "Size M" and "Notes" on,
// Current Page printed through the private CUPS server, and the document the
// server received shows exactly those layers in every renderer.
#include "cups_test_server.h"
#include "layer_picture.h"
#include "layer_renderers.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "print_hooks.h"
#include "printed_sheet.h"
#include "printing/print_preview_page.h"
#include "shop_session.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Limit in milliseconds for each QTRY wait below: 60000 ms gives the layer change and the move to
// the print screen up to one minute each.
constexpr int timeout = 60000;
// The same resolution goes to both the renderer and LayerFixture::shows, so region positions are
// scaled the same way on both sides of the check.
constexpr int dpi = 36;

} // namespace

class TestLayersPrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held in an optional so the session is built only after the CUPS server check has passed, and
    // torn down explicitly in cleanupTestCase.
    std::optional<TestSupport::ShopSession> m_session;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The print hooks are installed before the session is created and before any print
        // happens.
        installPrintHooks();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_session.emplace();
        QVERIFY(m_session->ready());
    }
    void cleanupTestCase() { m_session.reset(); }

    void chosenLayersArePrinted() {
        const QString document =
            m_session->document(QStringLiteral("pattern.pdf"), LayerFixture::makeLayeredPdf(2));
        auto root = TestSupport::ShopSession::showRoot();
        PdfPreviewPage* viewer =
            TestSupport::ShopSession::openViewer(*root, QStringLiteral("pattern"), document);
        QVERIFY(viewer);

        // The spy must exist before the clicks, so that a signal sent while they are handled is
        // still counted.
        QSignalSpy shown(viewer, &PdfPreviewPage::layerChoiceShown);
        for (const QString& layer : {QStringLiteral("Size M"), QStringLiteral("Notes")})
            viewer->layerPanel()->buttonFor(layer)->click();
        // Waits for both conditions: the choice has been shown at least once, and no layer
        // application is still in progress.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1 && !viewer->state()->_isApplyingLayers, timeout);
        // If the viewer reports no choice, a default LayerChoice is used and the comparison below
        // fails instead of dereferencing an empty optional.
        const LayerChoice chosen = viewer->layerChoice().value_or(LayerChoice());
        // Grid and Seam allowance are already on without any click; the two clicked layers follow
        // them in the order they were clicked.
        QCOMPARE(chosen.on, (QStringList{"Grid", "Seam allowance", "Size M", "Notes"}));

        QTest::mouseClick(viewer->currentPageButton(), Qt::LeftButton);
        PrintPreviewPage* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = qobject_cast<PrintPreviewPage*>(root->navigator()->currentScreen())) != nullptr,
            timeout);
        // The fixture's page size is divided by 72, the number of PDF points per inch.
        const TestSupport::SheetArea area{QStringLiteral("LaserJet_4250"), false,
                                          LayerFixture::pageWidth / 72, LayerFixture::pageHeight / 72};
        // printArea fills this with the number of the job the server spooled.
        int job = 0;
        TestSupport::printArea(*screen, m_session->shop(), area, job);
        // A failed check inside printArea returns only from that helper, so the test stops here on
        // its own.
        if (QTest::currentTestFailed())
            return;

        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(job);
        QVERIFY(received);
        const QString path = m_dir.filePath(QStringLiteral("received.pdf"));
        // The spooled bytes are written to a file because both the renderers and the text
        // extraction read from a path.
        QVERIFY(PdfFixture::writeFile(path, *received));
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            // Renders page 1 at the shared resolution; on failure the error text becomes the
            // failure message.
            const QImage image = LayerRenderers::render(renderer, path, 1, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            for (const LayerFixture::Region& region : LayerFixture::regions()) {
                // The sheet carries the page's content; annotations are not printed.
                const bool expected = chosen.isOn(region.layer) && !region.annotation;
                // Each region must be visible exactly when it is expected to be, so both a missing
                // layer and an extra one fail, and the message names the renderer and the layer.
                QVERIFY2(LayerFixture::shows(image, region, dpi) == expected,
                         qPrintable(renderer + QStringLiteral(": ") + region.layer));
            }
        }
        bool read = false;
        // Text extraction is a second check that does not depend on how each renderer draws the
        // page.
        const QString words = TestSupport::pdfText(path, {}, &read);
        QVERIFY(read);
        QVERIFY(words.contains("SIZEMTEXT"));
        QVERIFY(words.contains("NOTESTEXT"));
    }
};

QTEST_MAIN(TestLayersPrint)
#include "tst_layers_print.moc"
