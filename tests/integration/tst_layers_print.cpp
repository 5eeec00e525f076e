// Layers chosen in the viewer reach the printer: "Size M" and "Notes" on,
// Current Page printed through the private CUPS server, and the document the
// server received shows exactly those layers in every renderer.
#include "cups_test_server.h"
#include "documents_folder.h"
#include "layer_fixture.h"
#include "layer_renderers.h"
#include "library_harness.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "print_hooks.h"
#include "printed_sheet.h"
#include "printing/print_preview_page.h"
#include "sandbox_client.h"
#include "test_environment.h"
#include "viewer/layer_panel.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/print_button.h"

#include <QAbstractButton>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int timeout = 60000;
constexpr int dpi = 36;

bool shows(const QImage& image, const LayerFixture::Region& region) {
    const QRgb pixel =
        image.pixel(qRound(region.centre.x() * dpi / 72.0), qRound(region.centre.y() * dpi / 72.0));
    return qAbs(qRed(pixel) - region.red) < 40 && qAbs(qGreen(pixel) - region.green) < 40 &&
           qAbs(qBlue(pixel) - region.blue) < 40;
}

} // namespace

class TestLayersPrint : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        installPrintHooks();
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        m_home = std::make_unique<TestSupport::TemporaryHome>();
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        TestSupport::signInSample();
    }
    void cleanupTestCase() {
        m_settings.reset();
        m_home.reset();
    }

    void chosenLayersArePrinted() {
        m_home->writeFile(QStringLiteral("pattern.pdf"), LayerFixture::makeLayeredPdf(2));
        const QString document = QDir(m_home->documentsFolder()).filePath(QStringLiteral("pattern.pdf"));
        auto root = std::make_unique<TavrelVelquist>();
        root->resize(1280, 800);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        root->navigator()->pushNamed(QStringLiteral("/pdf"),
                                     {{QStringLiteral("documentId"), QStringLiteral("pattern")},
                                      {QStringLiteral("documentPath"), document}});
        auto* viewer = qobject_cast<PdfPreviewPage*>(root->navigator()->currentScreen());
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->state()->_isDocumentLoaded && !viewer->state()->_isLoading &&
                                     viewer->state()->_pdfDocument,
                                 timeout);

        QSignalSpy shown(viewer, &PdfPreviewPage::layerChoiceShown);
        for (const QString& layer : {QStringLiteral("Size M"), QStringLiteral("Notes")})
            viewer->layerPanel()->buttonFor(layer)->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1 && !viewer->state()->_isApplyingLayers, timeout);
        const LayerChoice chosen = viewer->layerChoice().value_or(LayerChoice());
        QCOMPARE(chosen.on, (QStringList{"Grid", "Seam allowance", "Size M", "Notes"}));

        QTest::mouseClick(viewer->currentPageButton(), Qt::LeftButton);
        PrintPreviewPage* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = qobject_cast<PrintPreviewPage*>(root->navigator()->currentScreen())) != nullptr,
            timeout);
        const TestSupport::SheetArea area{QStringLiteral("LaserJet_4250"), false,
                                          LayerFixture::pageWidth / 72, LayerFixture::pageHeight / 72};
        int job = 0;
        TestSupport::printArea(*screen, *m_shop, area, job);
        if (QTest::currentTestFailed())
            return;

        const std::optional<QByteArray> received = CupsTestServer::spooledDocument(job);
        QVERIFY(received);
        const QString path = m_dir.filePath(QStringLiteral("received.pdf"));
        QVERIFY(PdfFixture::writeFile(path, *received));
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            const QImage image = LayerRenderers::render(renderer, path, 1, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            for (const LayerFixture::Region& region : LayerFixture::regions()) {
                // The sheet carries the page's content; annotations are not printed.
                const bool expected = chosen.isOn(region.layer) && !region.annotation;
                QVERIFY2(shows(image, region) == expected,
                         qPrintable(renderer + QStringLiteral(": ") + region.layer));
            }
        }
        bool read = false;
        const QString words = TestSupport::pdfText(path, {}, &read);
        QVERIFY(read);
        QVERIFY(words.contains("SIZEMTEXT"));
        QVERIFY(words.contains("NOTESTEXT"));
    }
};

QTEST_MAIN(TestLayersPrint)
#include "tst_layers_print.moc"
