/*
 * Checks that PDF job documents built from a layered fixture render the chosen optional-content
 * layers the same way in every renderer LayerRenderers offers. Each render is reduced to one word
 * per fixture square, "shown", "hidden" or the square's mean colour, and that list is compared
 * with what the choice implies. buildJob follows the print flows by applying the choice at one of
 * four places: the whole document, the selected pages, the handed-over page or the placed sheet.
 * One test first shows the renderers disagree on the untouched fixture, so the agreement checked
 * elsewhere comes from the job document. Others check the default configuration used when there is
 * no choice, and that a document without layers is left byte for byte.
 */
#include "layer_fixture.h"
#include "layer_renderers.h"
#include "pdf/crop_and_place.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/selected_pages.h"
#include "pdf_fixture.h"
#include "test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// At 36 dpi one point is half a pixel, so the 360 × 252 pt fixture page renders as 180 × 126 px.
constexpr int dpi = 36;

// What a square of the fixture looks like on a render: its colour, white, or something else.
QString seen(const QImage& image, const LayerFixture::Region& region) {
    // Region centres are in points and are scaled by dpi / 72 into pixels. For example, x = 100 pt
    // becomes pixel 50.
    const int cx = qRound(region.centre.x() * dpi / 72.0), cy = qRound(region.centre.y() * dpi / 72.0);
    int sum[3] = {0, 0, 0};
    // Averages a 5 × 5 block around the centre, 25 pixels, so a single antialiased pixel barely
    // moves the result.
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
        }
    const int r = sum[0] / 25, g = sum[1] / 25, b = sum[2] / 25;
    // A colour matches when each channel of the mean is within 40 levels of it.
    auto near = [&](int er, int eg, int eb) {
        return qAbs(r - er) <= 40 && qAbs(g - eg) <= 40 && qAbs(b - eb) <= 40;
    };
    // The region's own colour is tested before white, so a region coloured close to white reads as
    // shown.
    if (near(region.red, region.green, region.blue))
        return QStringLiteral("shown");
    if (near(255, 255, 255))
        return QStringLiteral("hidden");
    // Anything else is reported as its mean colour, so a failing comparison shows what was
    // actually drawn.
    return QStringLiteral("rgb(%1,%2,%3)").arg(r).arg(g).arg(b);
}

// The look of every square on one render, "Layer=shown|hidden" in the fixture's order.
QStringList look(const QImage& image) {
    QStringList out;
    for (const LayerFixture::Region& region : LayerFixture::regions())
        out << region.layer + QLatin1Char('=') + seen(image, region);
    return out;
}

// The generated job documents draw a page's content, never its annotations.
QStringList expectedLook(const LayerChoice& choice, bool withAnnotations) {
    QStringList out;
    for (const LayerFixture::Region& region : LayerFixture::regions())
        out << region.layer + QLatin1Char('=') +
                   (choice.isOn(region.layer) && (withAnnotations || !region.annotation)
                        ? QStringLiteral("shown")
                        : QStringLiteral("hidden"));
    return out;
}

// The job's document of that kind with the choice, as the print flows build it.
QByteArray buildJob(const QString& kind, const QByteArray& source, const LayerChoice& choice) {
    if (kind == QLatin1String("whole document"))
        return PdfEngine::applyLayerChoice(source, choice);
    OpenedPdf opened = OpenedPdf::fromBytes(source, QStringLiteral("pattern"));
    if (kind == QLatin1String("selected pages"))
        return PdfEngine::applyLayerChoice(PdfEngine::buildSelectedPagesPdf(opened, 1, 1), choice);
    // Every other kind starts from a copy of page index 0. They differ only in where the choice is
    // applied: before cropping for "sheet from a chosen page", after placing for "sheet". A kind
    // matching neither gets no choice at all.
    QByteArray page = PdfEngine::buildPageCopy(opened, 0);
    // The viewer applies the choice to the page it hands over; the print screen to its sheet.
    if (kind == QLatin1String("sheet from a chosen page"))
        page = PdfEngine::applyLayerChoice(page, choice);
    OpenedPdf pageDocument = OpenedPdf::fromBytes(page, QStringLiteral("page"));
    OpenedPdf cropped =
        OpenedPdf::fromBytes(PdfEngine::buildCroppedPdf(pageDocument, false, LayerFixture::pageWidth / 72,
                                                        LayerFixture::pageHeight / 72),
                             QStringLiteral("cropped"));
    QByteArray sheet = PdfEngine::buildPaperPdf(cropped, 612, 792, false);
    if (kind == QLatin1String("sheet"))
        sheet = PdfEngine::applyLayerChoice(sheet, choice);
    return sheet;
}

} // namespace

class TestLayerRendering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Without a choice the fixture is read differently by the renderers:
    // otherwise the comparisons below could not catch a document that leaves
    // the decision to them.
    void renderersDisagreeOnTheUnchosenFixture() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pattern.pdf"));
        QVERIFY(PdfFixture::writeFile(path, LayerFixture::makeLayeredPdf()));
        QSet<QString> looks;
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            const QImage image = LayerRenderers::render(renderer, path, 1, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            looks.insert(look(image).join(QLatin1Char(' ')));
            qInfo().noquote() << renderer << look(image).join(QLatin1Char(' '));
        }
        // More than one distinct look means at least two renderers disagree. With a single
        // renderer available this check fails.
        QVERIFY(looks.size() > 1);
    }

    void everyRendererShowsTheChosenLayers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("choice");
        const QStringList choices{QStringLiteral("Grid,Size S,Seam allowance"),
                                  QStringLiteral("Size M,Notes"), QStringLiteral("Size L"),
                                  QStringLiteral("Grid,Size S,Seam allowance,Size M,Size L,Notes"),
                                  QString()};
        // Four kinds by five choices gives 20 rows. The empty choice is labelled "nothing", and
        // its expected look has every square hidden.
        for (const char* kind : {"whole document", "sheet", "sheet from a chosen page", "selected pages"})
            for (const QString& choice : choices)
                QTest::addRow("%s: %s", kind, choice.isEmpty() ? "nothing" : qPrintable(choice))
                    << QString::fromLatin1(kind) << choice;
    }
    void everyRendererShowsTheChosenLayers() {
        QFETCH(QString, kind);
        QFETCH(QString, choice);
        const LayerChoice chosen = LayerChoice::parse(choice);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        QVERIFY(PdfFixture::writeFile(path, buildJob(kind, LayerFixture::makeLayeredPdf(), chosen)));
        const bool onSheet = kind.startsWith(QLatin1String("sheet"));
        // At 36 dpi the sheet is 306 × 396 px and the fixture page 180 × 126 px.
        const QSize pageSize = onSheet ? QSize(612, 792) : QSize(360, 252);
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            const QImage image = LayerRenderers::render(renderer, path, 1, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            QCOMPARE(image.size(), pageSize * dpi / 72);
            // The renderer's name is appended to both sides, so a failed comparison names the
            // renderer.
            QCOMPARE(look(image).join(QLatin1Char(' ')) + QStringLiteral(" (") + renderer + QLatin1Char(')'),
                     expectedLook(chosen, kind == QLatin1String("whole document")).join(QLatin1Char(' ')) +
                         QStringLiteral(" (") + renderer + QLatin1Char(')'));
        }
    }

    // Without a choice a job carries the default configuration, content of the
    // layers that are off removed: Ghostscript, as CUPS chains run it, draws a
    // form whose own layer is off by default ("Size L") unless it is gone.
    void aJobWithoutAChoiceShowsWhatTheViewerShows_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("current page") << "current page";
        QTest::newRow("page range") << "page range";
        QTest::newRow("several sheets") << "several sheets";
    }
    void aJobWithoutAChoiceShowsWhatTheViewerShows() {
        QFETCH(QString, kind);
        const std::optional<LayerChoice> none;
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("pattern.pdf"));
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        // A two-page fixture, so the page range below can take the second page.
        QVERIFY(PdfFixture::writeFile(source, LayerFixture::makeLayeredPdf(2)));
        const std::optional<LayerChoice> printed = PdfEngine::layersToPrint(source, none);
        QVERIFY(printed);
        // The default configuration turns on these three layers and leaves the others off.
        QCOMPARE(*printed, LayerChoice::parse(QStringLiteral("Grid,Size S,Seam allowance")));
        OpenedPdf opened = OpenedPdf::readFile(source);
        if (kind == QLatin1String("current page")) {
            // The viewer hands over the page; the print screen crops, places and applies the layers.
            QVERIFY(PdfFixture::writeFile(path, PdfEngine::buildPageCopy(opened, 0)));
            // With no choice given, the file gets its own default configuration.
            QVERIFY(PdfEngine::applyLayerChoiceToFile(path, none));
            OpenedPdf page = OpenedPdf::readFile(path);
            OpenedPdf cropped =
                OpenedPdf::fromBytes(PdfEngine::buildCroppedPdf(page, false, LayerFixture::pageWidth / 72,
                                                                LayerFixture::pageHeight / 72),
                                     QStringLiteral("cropped"));
            QVERIFY(PdfFixture::writeFile(path, PdfEngine::buildPaperPdf(cropped, 612, 792, false)));
            // The placed sheet is given whatever layersToPrint finds on it. That must still be the
            // three default layers.
            QCOMPARE(PdfEngine::applyLayerChoiceToFile(path, PdfEngine::layersToPrint(path, none)), printed);
        } else if (kind == QLatin1String("page range")) {
            QVERIFY(PdfFixture::writeFile(path, PdfEngine::buildSelectedPagesPdf(opened, 2, 2)));
            QCOMPARE(PdfEngine::applyLayerChoiceToFile(path, none), printed);
        } else {
            // The document the sheets are cut from.
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The several-sheets kind applies the resolved choice explicitly to the source's
            // bytes.
            QVERIFY(PdfFixture::writeFile(path, PdfEngine::applyLayerChoice(file.readAll(), *printed)));
        }
        for (const QString& renderer : LayerRenderers::names()) {
            QString error;
            const QImage image = LayerRenderers::render(renderer, path, 1, dpi, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            // All three kinds are expected to look like the default choice with annotations drawn.
            QCOMPARE(look(image).join(QLatin1Char(' ')) + QStringLiteral(" (") + renderer + QLatin1Char(')'),
                     expectedLook(*printed, true).join(QLatin1Char(' ')) + QStringLiteral(" (") + renderer +
                         QLatin1Char(')'));
        }
    }

    // A document without layers goes out as it is.
    void aDocumentWithoutLayersGoesOutAsBuilt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.pdf"));
        const QByteArray bytes = PdfFixture::makePdf({PdfFixture::PageRecipe::sized(200, 100)});
        QVERIFY(PdfFixture::writeFile(path, bytes));
        // No choice and no layers give nullopt, and the byte comparison that follows shows the
        // file was not rewritten.
        QCOMPARE(PdfEngine::applyLayerChoiceToFile(path, std::nullopt), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
};

QTEST_MAIN(TestLayerRendering)
#include "tst_layer_rendering.moc"
