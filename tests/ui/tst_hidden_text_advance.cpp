#include "layer_renderers.h"
#include "pdf/crop_and_place.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/selected_pages.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "test_environment.h"
#include "text_layer_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using TextLayerFixture::Layer;

namespace {

constexpr int dpi = 72;
constexpr int cell = 12;      // pixels a side of the regions compared
constexpr int tolerance = 12; // grey levels a region's mean may differ by

int largestDifference(const QImage& a, const QImage& b, QString* where) {
    const int difference = LayerRenderers::largestDifference(a, b, cell, where);
    *where = *where + QStringLiteral(" px from the top left at %1 dpi").arg(dpi);
    return difference;
}

// The document a job of that kind carries with the layer hidden, as the flows build it.
QByteArray buildJob(const QString& kind, const QByteArray& source) {
    const LayerChoice none;
    OpenedPdf opened = OpenedPdf::fromBytes(source, QStringLiteral("source"));
    if (kind == QLatin1String("selected pages"))
        return PdfEngine::applyLayerChoice(PdfEngine::buildSelectedPagesPdf(opened, 1, 1), none);
    // The viewer applies the choice to the page it hands over; the print screen crops it, places
    // it on paper and applies the choice to the sheet.
    OpenedPdf page = OpenedPdf::fromBytes(
        PdfEngine::applyLayerChoice(PdfEngine::buildPageCopy(opened, 0), none), QStringLiteral("page"));
    OpenedPdf cropped =
        OpenedPdf::fromBytes(PdfEngine::buildCroppedPdf(page, false, TextLayerFixture::pageWidth / 72,
                                                        TextLayerFixture::pageHeight / 72),
                             QStringLiteral("cropped"));
    return PdfEngine::applyLayerChoice(PdfEngine::buildPaperPdf(cropped, 612, 792, false), none);
}

} // namespace

class TestHiddenTextAdvance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Each renderer draws our document with the layer hidden as it draws the
    // source whose default configuration turns the layer off: the visible
    // text after the hidden text stays where it was.
    void visibleTextStaysInPlace_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("kind");
        for (const QString& fixture : TextLayerFixture::cases())
            for (const char* kind : {"sheet from a chosen page", "selected pages"})
                QTest::addRow("%s, %s", qPrintable(fixture), kind) << fixture << QString::fromLatin1(kind);
    }
    void visibleTextStaysInPlace() {
        QFETCH(QString, fixture);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString job = dir.filePath(QStringLiteral("job.pdf"));
        const QString reference = dir.filePath(QStringLiteral("off.pdf"));
        const QString shown = dir.filePath(QStringLiteral("on.pdf"));
        const QString invisible = dir.filePath(QStringLiteral("invisible.pdf"));
        const QByteArray source = TextLayerFixture::makeTextPdf(fixture, Layer::On);
        QVERIFY(PdfFixture::writeFile(job, buildJob(kind, source)));
        QVERIFY(PdfFixture::writeFile(reference, TextLayerFixture::makeTextPdf(fixture, Layer::Off)));
        QVERIFY(PdfFixture::writeFile(shown, source));
        QVERIFY(PdfFixture::writeFile(invisible, TextLayerFixture::makeTextPdf(fixture, Layer::Invisible)));
        for (const QString& renderer :
             {QStringLiteral("Qt PDF"), QStringLiteral("pdftoppm"), QStringLiteral("mutool")}) {
            QString error;
            QImage ours = LayerRenderers::render(renderer, job, 1, dpi, &error);
            QVERIFY2(!ours.isNull(), qPrintable(error));
            QImage theirs = LayerRenderers::render(renderer, reference, 1, dpi, &error);
            QVERIFY2(!theirs.isNull(), qPrintable(error));
            const QImage withLayer = LayerRenderers::render(renderer, shown, 1, dpi, &error);
            QVERIFY2(!withLayer.isNull(), qPrintable(error));
            QCOMPARE(ours.size(), theirs.size());
            QString where;
            if (largestDifference(withLayer, theirs, &where) <= tolerance) {
                // MuPDF 1.21 draws the layer whatever the configuration says: its own
                // placement of the text drawn invisibly is the reference instead.
                qInfo().noquote() << renderer << "ignores the configuration; invisible text is the reference";
                theirs = LayerRenderers::render(renderer, invisible, 1, dpi, &error);
                QVERIFY2(!theirs.isNull(), qPrintable(error));
                if (fixture != QLatin1String("clip mode"))
                    QVERIFY2(largestDifference(withLayer, theirs, &where) > tolerance, qPrintable(renderer));
            }
            const int difference = largestDifference(ours, theirs, &where);
            if (difference > tolerance) {
                ours.save(QStringLiteral("/tmp/hidden-text-ours.png"));
                theirs.save(QStringLiteral("/tmp/hidden-text-theirs.png"));
            }
            QVERIFY2(
                difference <= tolerance,
                qPrintable(
                    QStringLiteral("%1: %2 grey levels at %3").arg(renderer).arg(difference).arg(where)));
        }
        const QByteArray text = TestSupport::pdfText(job).toUtf8();
        QVERIFY2(!text.contains("SECRET") && !text.contains("word"), text.constData());
        if (fixture != QLatin1String("Type 0 vertical"))
            QVERIFY2(text.contains("AFTER"), text.constData());
    }
};

QTEST_MAIN(TestHiddenTextAdvance)
#include "tst_hidden_text_advance.moc"
