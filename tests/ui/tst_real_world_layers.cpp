// Layered documents written by other programs (pdfTeX with ocgx2 and ocg-p,
// Scribus, PyMuPDF: tests/fixtures/layers, see its README) through the jobs
// the print flows build. For each choice of layers, each renderer draws our
// job as it draws the source whose default configuration is that choice
// (each renderer then hides the layers itself), and the job's text holds none
// of the hidden layers' words.
#include "layer_renderers.h"
#include "pdf/crop_and_place.h"
#include "pdf/document_layers.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_copy.h"
#include "pdf/page_size.h"
#include "pdf/selected_pages.h"
#include "pdf/tiled_document.h"
#include "pdf_fixture.h"
#include "pdf_text.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDFWriter.hh>

Q_DECLARE_METATYPE(std::optional<LayerChoice>)

namespace {

constexpr int dpi = 72;
constexpr int cell = 12;      // pixels a side of the regions compared
constexpr int tolerance = 12; // grey levels a region's mean may differ by

struct Fixture {
    QString file;
    QHash<QString, QStringList> words; // each layer's words
    QStringList visible;               // words outside every layer
};

const QList<Fixture>& fixtures() {
    static const QList<Fixture> all{
        {QStringLiteral("ocgx2_pattern.pdf"),
         {{QStringLiteral("Size M"), {"SIZEMTEXT", "SIZEMTWO", "CUTM"}},
          {QStringLiteral("Notes"), {"SECRET", "HIDDENWORD", "NOTETWO"}}},
         {"PATTERN", "BEFORE", "AFTER", "allowance"}},
        {QStringLiteral("ocgp_pattern.pdf"),
         {{QStringLiteral("Size S"), {"SIZESTEXT", "here"}},
          {QStringLiteral("Size L"), {"SIZELTEXT", "CUTL"}},
          {QStringLiteral("Notes"), {"SECRET", "NESTEDNOTE"}}},
         {"SHEET", "Grain", "AFTER", "VISIBLE"}},
        {QStringLiteral("scribus_pattern.pdf"),
         {{QStringLiteral("Background"), {"PATTERN", "BEFORE"}},
          {QStringLiteral("Size M"), {"SIZEMLABEL"}},
          {QStringLiteral("Notes"), {"SECRETNOTE"}}},
         {}},
        {QStringLiteral("pymupdf_pattern.pdf"),
         {{QStringLiteral("Size M"), {"SIZEMLABEL"}}, {QStringLiteral("Notes"), {"SECRETNOTE", "NOTEFORM"}}},
         {"PATTERN", "BEFORE", "AFTER", "VISIBLELABEL"}},
    };
    return all;
}

QString fixturePath(const QString& file) {
    return QDir(TestSupport::testSourceDir()).filePath(QStringLiteral("fixtures/layers/") + file);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The source with its default configuration set to `choice`, as its producer
// would have written it with those layers off: only /D changes, and the usage
// states and their automatic events go, so that every renderer, printing or
// not, follows /D alone. Ghostscript 10 does not follow a form XObject's own
// /OC (it draws the form with its layer off: measured on the PyMuPDF
// document), so such a form of a layer that is off is emptied here as well;
// the renderers that follow /OC draw it the same either way.
QByteArray withDefault(const QByteArray& source, const LayerChoice& choice) {
    QPDF pdf;
    pdf.processMemoryFile("source", source.constData(), static_cast<size_t>(source.size()));
    QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
    QPDFObjectHandle off = QPDFObjectHandle::newArray();
    const auto isOff = [&](QPDFObjectHandle group) {
        return group.isDictionary() && group.getKey("/Type").isNameAndEquals("/OCG") &&
               !choice.isOn(QString::fromStdString(group.getKey("/Name").getUTF8Value()));
    };
    for (QPDFObjectHandle group : properties.getKey("/OCGs").aitems()) {
        group.removeKey("/Usage");
        if (isOff(group))
            off.appendItem(group);
    }
    for (QPDFObjectHandle object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form") &&
            isOff(object.getDict().getKey("/OC")))
            object.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFObjectHandle config = properties.getKey("/D");
    config.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    config.replaceKey("/OFF", off);
    config.removeKey("/ON");
    config.removeKey("/AS");
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// The jobs the print flows build for a page, with the layers applied as they apply them.
QByteArray sheetFromPage(const QByteArray& source, int pageIndex, const std::optional<LayerChoice>& chosen) {
    OpenedPdf opened = OpenedPdf::fromBytes(source, QStringLiteral("source"));
    const std::optional<LayerChoice> layers = PdfEngine::layersToApply(opened.qpdf(), chosen);
    // Current Page: the viewer hands over the page with the layers applied; the
    // print screen cuts the whole page, places it on paper of its size and
    // applies the layers to the sheet.
    OpenedPdf page = OpenedPdf::fromBytes(
        PdfEngine::applyLayerChoice(PdfEngine::buildPageCopy(opened, pageIndex), *layers),
        QStringLiteral("page"));
    const PdfEngine::PageSize size = PdfEngine::pageSize(page, 0);
    OpenedPdf cropped =
        OpenedPdf::fromBytes(PdfEngine::buildCroppedPdf(page, false, size.width / 72, size.height / 72),
                             QStringLiteral("cropped"));
    return PdfEngine::applyLayerChoice(PdfEngine::buildPaperPdf(cropped, size.width, size.height, false),
                                       *layers);
}

QByteArray selectedPages(const QByteArray& source, int pages, const std::optional<LayerChoice>& chosen) {
    OpenedPdf opened = OpenedPdf::fromBytes(source, QStringLiteral("source"));
    const std::optional<LayerChoice> layers = PdfEngine::layersToApply(opened.qpdf(), chosen);
    return PdfEngine::applyLayerChoice(PdfEngine::buildSelectedPagesPdf(opened, 1, pages), *layers);
}

QByteArray tiled(const QByteArray& source, const std::optional<LayerChoice>& chosen) {
    OpenedPdf opened = OpenedPdf::fromBytes(source, QStringLiteral("source"));
    const std::optional<LayerChoice> layers = PdfEngine::layersToApply(opened.qpdf(), chosen);
    OpenedPdf layered =
        OpenedPdf::fromBytes(PdfEngine::applyLayerChoice(source, *layers), QStringLiteral("layered"));
    const PdfEngine::PageSize size = PdfEngine::pageSize(layered, 0);
    Tiling::TileSettings settings;
    settings.skipEmpty = true;
    const Tiling::TileLayout layout =
        Tiling::TileLayout::compute(size.width, size.height, 595, 842, Tiling::PaperMargins{}, settings);
    return PdfEngine::buildTiledPdf(layered, 0, layout, settings, PdfEngine::TileCaption{}).bytes;
}

} // namespace

class TestRealWorldLayers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // No word of a hidden layer; with `whole` (every page of the document),
    // every word of the layers shown and outside the layers too.
    static void checkText(const QString& what, const QString& text, const Fixture& fixture,
                          const LayerChoice& shown, bool whole) {
        for (auto layer = fixture.words.begin(); layer != fixture.words.end(); ++layer)
            for (const QString& word : layer.value())
                if (whole || !shown.isOn(layer.key()))
                    QVERIFY2(text.contains(word) == shown.isOn(layer.key()),
                             qPrintable(QStringLiteral("%1: \"%2\" of %3 %4")
                                            .arg(what, word, layer.key(),
                                                 shown.isOn(layer.key()) ? "missing" : "present")));
        for (const QString& word : fixture.visible)
            if (whole)
                QVERIFY2(text.contains(word),
                         qPrintable(what + QStringLiteral(": \"") + word + "\" missing"));
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY(m_dir.isValid());
    }

    void fixturesAreSmallAndLayered() {
        for (const Fixture& fixture : fixtures()) {
            const QByteArray bytes = readAll(fixturePath(fixture.file));
            QVERIFY2(!bytes.isEmpty() && bytes.size() < 300 * 1024, qPrintable(fixture.file));
            OpenedPdf opened = OpenedPdf::fromBytes(bytes, fixture.file);
            const DocumentLayers layers = readDocumentLayers(opened.qpdf());
            QStringList names;
            for (const Layer& layer : layers.layers)
                names << layer.name;
            names.sort();
            QStringList expected = fixture.words.keys();
            expected.sort();
            QCOMPARE(names, expected);
        }
    }

    // No choice (the default configuration), then each layer that is on by default hidden.
    void jobsShowWhatEachRendererShowsForTheChoice_data() {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<std::optional<LayerChoice>>("chosen");
        for (int i = 0; i < fixtures().size(); ++i) {
            const QString& file = fixtures()[i].file;
            OpenedPdf opened = OpenedPdf::fromBytes(readAll(fixturePath(file)), file);
            const DocumentLayers layers = readDocumentLayers(opened.qpdf());
            QTest::addRow("%s, no choice", qPrintable(file)) << i << std::optional<LayerChoice>();
            for (const Layer& layer : layers.layers) {
                if (!layer.defaultOn)
                    continue;
                LayerChoice choice = layers.defaultChoice();
                choice.setOn(layer.name, false);
                QTest::addRow("%s, %s hidden", qPrintable(file), qPrintable(layer.name))
                    << i << std::optional<LayerChoice>(choice);
            }
        }
    }
    void jobsShowWhatEachRendererShowsForTheChoice() {
        QFETCH(int, fixture);
        QFETCH(std::optional<LayerChoice>, chosen);
        const Fixture& f = fixtures()[fixture];
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        const QByteArray source = readAll(fixturePath(f.file));
        OpenedPdf opened = OpenedPdf::fromBytes(source, f.file);
        const int pages = opened.pageCount();
        const LayerChoice shown = chosen ? *chosen : readDocumentLayers(opened.qpdf()).defaultChoice();

        const QString reference = m_dir.filePath(tag + QStringLiteral("-reference.pdf"));
        const QString asBuilt = m_dir.filePath(tag + QStringLiteral("-as-built.pdf"));
        const QString range = m_dir.filePath(tag + QStringLiteral("-range.pdf"));
        QVERIFY(PdfFixture::writeFile(reference, withDefault(source, shown)));
        QVERIFY(
            PdfFixture::writeFile(asBuilt, withDefault(source, readDocumentLayers(opened.qpdf()).allOn())));
        QVERIFY(PdfFixture::writeFile(range, selectedPages(source, pages, chosen)));
        QStringList sheets;
        for (int page = 0; page < pages; ++page) {
            sheets << m_dir.filePath(tag + QStringLiteral("-sheet-%1.pdf").arg(page + 1));
            QVERIFY(PdfFixture::writeFile(sheets.last(), sheetFromPage(source, page, chosen)));
        }

        bool hidesSomething = false;
        for (const QString& renderer : LayerRenderers::names()) {
            for (int page = 1; page <= pages; ++page) {
                QString error, where;
                const QImage theirs = LayerRenderers::render(renderer, reference, page, dpi, &error);
                QVERIFY2(!theirs.isNull(), qPrintable(error));
                // The comparison means something only where the choice hides what is drawn.
                if (renderer == QLatin1String("pdftoppm")) {
                    const QImage everything = LayerRenderers::render(renderer, asBuilt, page, dpi, &error);
                    QVERIFY2(!everything.isNull(), qPrintable(error));
                    hidesSomething |=
                        LayerRenderers::largestDifference(everything, theirs, cell, &where) > tolerance;
                }
                const QList<QPair<QString, int>> jobs{{sheets[page - 1], 1}, {range, page}};
                for (const auto& [job, jobPage] : jobs) {
                    const QImage ours = LayerRenderers::render(renderer, job, jobPage, dpi, &error);
                    QVERIFY2(!ours.isNull(), qPrintable(error));
                    QCOMPARE(ours.size(), theirs.size());
                    const int difference = LayerRenderers::largestDifference(ours, theirs, cell, &where);
                    if (difference > tolerance) {
                        ours.save(m_dir.filePath(QStringLiteral("ours.png")));
                        theirs.save(m_dir.filePath(QStringLiteral("theirs.png")));
                        m_dir.setAutoRemove(false);
                    }
                    QVERIFY2(difference <= tolerance,
                             qPrintable(
                                 QStringLiteral("%1, page %2 of %3: %4 grey levels at %5 px (renders in %6)")
                                     .arg(renderer)
                                     .arg(page)
                                     .arg(QFileInfo(job).fileName())
                                     .arg(difference)
                                     .arg(where, m_dir.path())));
                }
            }
        }
        QVERIFY2(hidesSomething, "the choice hides nothing any renderer draws");

        for (const QString& sheet : sheets)
            checkText(QFileInfo(sheet).fileName(), TestSupport::pdfText(sheet), f, shown, pages == 1);
        // The range holds every page: all the words of the document.
        checkText(QStringLiteral("page range"), TestSupport::pdfText(range), f, shown, true);
        // Several sheets: the first page on A4 sheets (their labels add words, none of a hidden layer's).
        const QString sheetsFile = m_dir.filePath(tag + QStringLiteral("-tiles.pdf"));
        QVERIFY(PdfFixture::writeFile(sheetsFile, tiled(source, chosen)));
        checkText(QStringLiteral("tiles"), TestSupport::pdfText(sheetsFile), f, shown, pages == 1);
    }
};

QTEST_MAIN(TestRealWorldLayers)
#include "tst_real_world_layers.moc"
