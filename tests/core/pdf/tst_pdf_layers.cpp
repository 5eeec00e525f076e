/*
 * Tests reading, listing, choosing and applying a PDF's optional-content layers. One layered
 * fixture is read into DocumentLayers to check names, the default on-set, locks, radio groups, the
 * panel order and the printed listing. Option text is turned into a LayerChoice against those
 * layers. HiddenContentFilter is run alone on hand-written content streams to see how sections of
 * hidden groups are neutralised. Whole documents with a choice applied are then checked four ways:
 * qpdf --check, reading them back, extracting their text and rendering them, so each layer's
 * square shows exactly when chosen.
 */
#include "layer_fixture.h"
#include "pdf/document_layers.h"
#include "pdf/hidden_content_filter.h"
#include "pdf/layer_application.h"
#include "pdf/layer_listing.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_text.h"
#include "test_environment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace PdfFixture;

namespace {

// Flattens a panel order into strings. An entry with a negative layer index is a heading and is
// wrapped in parentheses. Its children follow in brackets, joined by commas, recursively, e.g.
// "(Sizes)[Size S[Seam allowance],Size M,Size L]".
QStringList orderText(const QList<LayerOrderEntry>& entries) {
    QStringList out;
    for (const LayerOrderEntry& entry : entries) {
        QString text =
            entry.layer >= 0 ? entry.label : QStringLiteral("(") + entry.label + QStringLiteral(")");
        if (!entry.children.isEmpty())
            text +=
                QStringLiteral("[") + orderText(entry.children).join(QLatin1Char(',')) + QStringLiteral("]");
        out << text;
    }
    return out;
}

// Runs a tool; its standard output, or a failed test when it fails.
QByteArray run(const QString& program, const QStringList& arguments, bool* ok) {
    // Returns standard output followed by standard error, so a caller searching for text sees both
    // streams. ok is true only for a run that finishes within 60 seconds, exits normally and
    // returns code 0.
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// The mean colour of a 5 x 5 pixel patch around a point given in points.
QList<int> colourAt(const Raster& image, QPoint centre, int dpi) {
    // Converts points to pixels at dpi (72 points per inch), so x = 144 at 36 dpi is pixel 72. It
    // then averages, per channel, the 25 pixels from cx-2 to cx+2 and cy-2 to cy+2.
    const int cx = qRound(centre.x() * dpi / 72.0), cy = qRound(centre.y() * dpi / 72.0);
    long sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.at(x, y)[c];
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

bool near(const QList<int>& actual, int r, int g, int b) {
    // Each channel may differ by up to 40, so 230,240,250 counts as near white.
    return qAbs(actual[0] - r) <= 40 && qAbs(actual[1] - g) <= 40 && qAbs(actual[2] - b) <= 40;
}

QByteArray filtered(const std::string& content, const std::set<QPDFObjGen>& hidden, QPDF& pdf,
                    QPDFObjectHandle resources) {
    // The content is made a stream of pdf, so the resources may refer to pdf's indirect objects.
    QPDFObjectHandle stream = pdf.newStream(content);
    // Groups in hidden count as off and every other group as on; the output has whitespace runs
    // collapsed, so expectations need not match the filter's spacing.
    LayerVisibility visibility(hidden);
    HiddenContentFilter filter(visibility, resources);
    std::string out;
    Pl_String sink("test", nullptr, out);
    stream.filterAsContents(&filter, &sink);
    return QByteArray::fromStdString(out).simplified();
}

} // namespace

class TestPdfLayers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::initApplication(); }

    void readsTheLayersAsTheDefaultConfigurationShowsThem() {
        OpenedPdf pdf = OpenedPdf::fromBytes(LayerFixture::makeLayeredPdf(), QStringLiteral("layers"));
        const DocumentLayers layers = readDocumentLayers(pdf.qpdf());
        QStringList names;
        for (const Layer& layer : layers.layers)
            names << layer.name;
        QCOMPARE(names, (QStringList{"Grid", "Size S", "Seam allowance", "Size M", "Size L", "Notes"}));
        QCOMPARE(layers.defaultChoice().on, (QStringList{"Grid", "Size S", "Seam allowance"}));
        QVERIFY(layers.layers[0].locked);
        QVERIFY(!layers.layers[1].locked);
        // The radio group holds indices into layers: 1, 3 and 4 are Size S, Size M and Size L.
        QCOMPARE(layers.radioGroups, (QList<QList<int>>{{1, 3, 4}}));
        // The Sizes heading has no layer, so it prints in parentheses; Seam allowance nests under
        // Size S.
        QCOMPARE(orderText(layers.order),
                 (QStringList{"Grid", "(Sizes)[Size S[Seam allowance],Size M,Size L]", "Notes"}));
        QCOMPARE(
            formatLayerList(layers),
            QStringLiteral("Grid: on, locked\nSize S: on, group 1\nSeam allowance: on\nSize M: off, group 1\n"
                           "Size L: off, group 1\nNotes: off\n"));

        // A panel's radio buttons: turning Size M on turns Size S off, not the others.
        LayerChoice choice = layers.defaultChoice();
        layers.toggle(choice, QStringLiteral("Size M"), true);
        // Size S drops out because it shares group 1 with Size M. Seam allowance stays, though it
        // nests under Size S in the panel order.
        QCOMPARE(choice.on, (QStringList{"Grid", "Seam allowance", "Size M"}));
    }

    void aDocumentWithoutLayersHasNone() {
        OpenedPdf pdf = OpenedPdf::fromBytes(makePdf({PageRecipe::sized(200, 100)}), QStringLiteral("plain"));
        const DocumentLayers layers = readDocumentLayers(pdf.qpdf());
        QVERIFY(layers.isEmpty());
        QCOMPARE(formatLayerList(layers), QStringLiteral("No layers\n"));
        // Naming any layer in a document without layers is an error, not an empty choice.
        QVERIFY_THROWS_EXCEPTION(PdfError, layerChoiceFor(QStringLiteral("Size M"), layers));
        // Applying a choice leaves such a document as it is.
        const QByteArray bytes = makePdf({PageRecipe::sized(200, 100)});
        OpenedPdf again = OpenedPdf::fromBytes(bytes, QStringLiteral("plain"));
        const QByteArray before = savePdfToBytes(again.qpdf());
        // The choice names X, which the document lacks; applying it must still leave the saved
        // bytes identical.
        PdfEngine::applyLayerChoice(again.qpdf(), LayerChoice::parse(QStringLiteral("X")));
        QCOMPARE(savePdfToBytes(again.qpdf()), before);
    }

    void parsesTheLayersOption_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("on");
        // For rows that must be accepted the error column is empty; rows with an error leave on
        // unused.
        QTest::addColumn<QString>("error");
        QTest::newRow("two") << "Size M,Notes" << QStringList{"Size M", "Notes"} << "";
        // Names are trimmed, empty items are dropped and a repeated name is kept once.
        QTest::newRow("spaces and repeats")
            << " Size M , ,Notes,Size M " << QStringList{"Size M", "Notes"} << "";
        QTest::newRow("none") << "" << QStringList{} << "";
        // Matching is case-sensitive: notes is rejected though Notes exists. The message lists
        // each unknown name, then all layers in document order.
        QTest::newRow("unknown") << "Size M,Size XL,notes" << QStringList{}
                                 << "Unknown layer(s): Size XL, notes; the document's layers: Grid, Size S, "
                                    "Seam allowance, Size M, Size L, Notes";
    }
    void parsesTheLayersOption() {
        QFETCH(QString, text);
        QFETCH(QStringList, on);
        QFETCH(QString, error);
        OpenedPdf pdf = OpenedPdf::fromBytes(LayerFixture::makeLayeredPdf(), QStringLiteral("layers"));
        const DocumentLayers layers = readDocumentLayers(pdf.qpdf());
        // When layerChoiceFor throws, only its message is compared. When it returns, error must be
        // empty, so an accepted unknown name fails the row.
        try {
            const LayerChoice choice = layerChoiceFor(text, layers);
            QVERIFY2(error.isEmpty(), "an unknown layer was accepted");
            QCOMPARE(choice.on, on);
        } catch (const PdfError& e) {
            QCOMPARE(e.message(), error);
        }
        // Choices compare equal whatever the order of their names.
        QCOMPARE(LayerChoice::parse(QStringLiteral("B,A")), LayerChoice::parse(QStringLiteral("A,B")));
        QCOMPARE(LayerChoice::parse(QStringLiteral("Size M,Notes")).printedLine(),
                 QStringLiteral("Layers printed: Size M, Notes"));
    }

    // The token filter on its own, operator by operator.
    void filtersHiddenSections_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        // Inside a hidden section, painting operators f and B become n, which ends the path
        // unpainted. The W clip and the colour change still apply, so the state after EMC matches
        // the shown case.
        QTest::newRow("painting ends the path, a clip stays")
            << QByteArray("/OC /Off BDC q 0 0 9 9 re W f 1 0 0 rg 0 0 5 5 re B Q EMC 0 0 1 1 re f")
            << QByteArray("/OC /Off BDC q 0 0 9 9 re W n 1 0 0 rg 0 0 5 5 re n Q EMC 0 0 1 1 re f");
        // Helvetica without widths: h 556, i 222, d e n a b q 556 each; each text
        // becomes a move as long as the text, in thousandths of the font size.
        QTest::newRow("text goes, its advance and positioning stay")
            << QByteArray("BT /OC /Off BDC /F1 9 Tf 1 2 Td (hidden) Tj [(a) 5 (b)] TJ (q) ' 1 2 (d) \" EMC "
                          "(shown) Tj ET")
            << QByteArray("BT /OC /Off BDC /F1 9 Tf 1 2 Td [-3002] TJ [-1107] TJ T* [-556] TJ 1 Tw 2 Tc T* "
                          "[-778.222] TJ EMC (shown) Tj ET");
        // Moves are in thousandths of the font size. In the row above, d (556) with 2 Tc at size 9
        // adds 2000/9 = 222.222, giving 778.222. Here, at size 10, a, space and b give 556 + 278 +
        // 556 = 1390. Three glyphs at 1 Tc add 300 and the single space's 3 Tw adds 300, so the
        // move is 1990. Tz is not folded in because TJ adjustments are themselves scaled
        // horizontally.
        QTest::newRow("spacing, set outside, counts; word spacing only on single-byte spaces")
            << QByteArray("BT /F1 10 Tf 1 Tc 3 Tw 150 Tz /OC /Off BDC (a b) Tj EMC ET")
            << QByteArray("BT /F1 10 Tf 1 Tc 3 Tw 150 Tz /OC /Off BDC [-1990] TJ EMC ET");
        // Q restores F1, Helvetica, so i is measured at 222 rather than with F2.
        QTest::newRow("a font restored by Q")
            << QByteArray("BT /F1 10 Tf q /F2 10 Tf Q /OC /Off BDC (i) Tj EMC ET")
            << QByteArray("BT /F1 10 Tf q /F2 10 Tf Q /OC /Off BDC [-222] TJ EMC ET");
        // F3's widths are unknown, so the text is kept but drawn with render mode 3 (invisible),
        // and the mode is set back to 0 after it.
        QTest::newRow("a font of unknown widths: drawn invisibly")
            << QByteArray("BT /F3 10 Tf /OC /Off BDC (x) Tj EMC ET")
            << QByteArray("BT /F3 10 Tf /OC /Off BDC 3 Tr (x) Tj 0 Tr EMC ET");
        // At size 0 any move in thousandths of the size would be zero, so the filter switches to
        // size 1 for the move and back. Two glyphs at 2 Tc give 2 × 2 × 1000 = 4000.
        QTest::newRow("size 0: the spacing alone moves")
            << QByteArray("BT /F1 0 Tf 2 Tc /OC /Off BDC (ab) Tj EMC ET")
            << QByteArray("BT /F1 0 Tf 2 Tc /OC /Off BDC /F1 1 Tf [-4000] TJ /F1 0 Tf EMC ET");
        // The outer Off section hides everything until its own EMC, including the inner On section
        // and the BMC span; BMC and BDC both count toward matching EMCs.
        QTest::newRow("nested sections are counted")
            << QByteArray(
                   "/OC /Off BDC /Span BMC /OC /On BDC 0 0 1 1 re f EMC EMC 0 0 2 2 re f EMC 0 0 3 3 re f")
            << QByteArray(
                   "/OC /Off BDC /Span BMC /OC /On BDC 0 0 1 1 re n EMC EMC 0 0 2 2 re n EMC 0 0 3 3 re f");
        // Image and form Do, sh and the inline image with its data are removed outright; the same
        // Do after EMC is kept.
        QTest::newRow("images, shadings and forms go")
            << QByteArray("/OC /Off BDC /Im Do /Sh sh BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI EMC /Im Do")
            << QByteArray("/OC /Off BDC EMC /Im Do");
        QTest::newRow("a shown section is unchanged")
            << QByteArray("/OC /On BDC BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI (t) Tj EMC")
            << QByteArray("/OC /On BDC BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI (t) Tj EMC");
        // The form's own /OC is Off, so its Do is dropped even outside any marked section, while q
        // and Q stay.
        QTest::newRow("a form whose own layer is off is not called")
            << QByteArray("q /HiddenForm Do Q /Im Do") << QByteArray("q Q /Im Do");
        // AllOn needs both On and Off, and Off is hidden. AnyOn has no /P, so the PDF default
        // AnyOn applies and On alone suffices.
        QTest::newRow("membership: all of two must be on")
            << QByteArray("/OC /AllOn BDC 0 0 1 1 re f EMC /OC /AnyOn BDC 0 0 1 1 re f EMC")
            << QByteArray("/OC /AllOn BDC 0 0 1 1 re n EMC /OC /AnyOn BDC 0 0 1 1 re f EMC");
        // The stray ) is passed on as written and filtering continues past it.
        QTest::newRow("damaged content is passed on, not dropped whole")
            << QByteArray("/OC /Off BDC 0 0 1 1 re f ) EMC 0 0 2 2 re f")
            << QByteArray("/OC /Off BDC 0 0 1 1 re n ) EMC 0 0 2 2 re f");
        QTest::newRow("a stray EMC changes nothing")
            << QByteArray("EMC 0 0 1 1 re f") << QByteArray("EMC 0 0 1 1 re f");
    }
    void filtersHiddenSections() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        QPDF pdf;
        pdf.emptyPDF();
        // Both groups are indirect, so their object numbers identify them; only Off is passed as
        // hidden.
        QPDFObjectHandle off =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Off) >>"));
        QPDFObjectHandle on = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (On) >>"));
        QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey("/Off", off);
        properties.replaceKey("/On", on);
        // The membership dictionaries are direct entries of /Properties and each lists both
        // groups.
        QPDFObjectHandle allOn = QPDFObjectHandle::parse("<< /Type /OCMD /P /AllOn >>");
        allOn.replaceKey("/OCGs", QPDFObjectHandle::newArray({on, off}));
        QPDFObjectHandle anyOn = QPDFObjectHandle::parse("<< /Type /OCMD >>");
        anyOn.replaceKey("/OCGs", QPDFObjectHandle::newArray({on, off}));
        properties.replaceKey("/AllOn", allOn);
        properties.replaceKey("/AnyOn", anyOn);
        // A form carrying /OC Off and an image, both entered in /XObject so Do can resolve them.
        QPDFObjectHandle hiddenForm = pdf.newStream("0 0 1 1 re f");
        hiddenForm.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        hiddenForm.getDict().replaceKey("/OC", off);
        QPDFObjectHandle image = pdf.newStream("x");
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/HiddenForm", hiddenForm);
        xobjects.replaceKey("/Im", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        // F1 and F2 carry no /Widths. F3 is a TrueType font with neither widths nor a known base
        // name, the case that falls back to invisible drawing.
        fonts.replaceKey("/F1", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
        fonts.replaceKey("/F2", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")));
        fonts.replaceKey("/F3", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                    "<< /Type /Font /Subtype /TrueType /BaseFont /Unknown >>")));
        resources.replaceKey("/Font", fonts);
        resources.replaceKey("/Properties", properties);
        resources.replaceKey("/XObject", xobjects);
        QCOMPARE(filtered(content.toStdString(), {off.getObjGen()}, pdf, resources), expected);
    }

    // The document with a choice applied: one configuration, content of the
    // layers that are off gone, and nothing else changed.
    void applyingAChoice_data() {
        // Each row is a comma-separated choice; the empty row turns every layer off.
        QTest::addColumn<QString>("choice");
        QTest::newRow("the default") << "Grid,Size S,Seam allowance";
        QTest::newRow("Size M and Notes") << "Size M,Notes";
        QTest::newRow("Size L alone") << "Size L";
        QTest::newRow("everything") << "Grid,Size S,Seam allowance,Size M,Size L,Notes";
        QTest::newRow("nothing") << "";
    }
    void applyingAChoice() {
        QFETCH(QString, choice);
        const LayerChoice chosen = LayerChoice::parse(choice);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chosen.pdf"));
        // Here applyLayerChoice takes and returns document bytes.
        QVERIFY(writeFile(path, PdfEngine::applyLayerChoice(LayerFixture::makeLayeredPdf(), chosen)));

        bool ok = false;
        // qpdf must succeed and print no WARNING on either stream.
        const QByteArray check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &ok);
        QVERIFY2(ok, check.constData());
        QVERIFY2(!check.contains("WARNING"), check.constData());

        // The configuration every reader follows.
        OpenedPdf pdf = OpenedPdf::readFile(path);
        // Only the default configuration /D may remain. There must be no alternative /Configs, no
        // /AS auto-state and no /Usage on any group, so no reader can derive a different state.
        QPDFObjectHandle properties = pdf.qpdf().getRoot().getKey("/OCProperties");
        QVERIFY(!properties.hasKey("/Configs"));
        QPDFObjectHandle config = properties.getKey("/D");
        QVERIFY(!config.hasKey("/AS"));
        QVERIFY(config.getKey("/Order").isArray());
        QCOMPARE(config.getKey("/RBGroups").getArrayNItems(), 1);
        for (QPDFObjectHandle group : properties.getKey("/OCGs").aitems())
            QVERIFY(!group.hasKey("/Usage"));
        const DocumentLayers layers = readDocumentLayers(pdf.qpdf());
        // Reading back gives the chosen set as the default, while the lock, the three top-level
        // panel entries and the one radio group are kept.
        QCOMPARE(layers.defaultChoice(), chosen);
        QVERIFY(layers.layers[0].locked);
        QCOMPARE(layers.order.size(), 3);

        // Geometry unchanged.
        const auto boxes = pdfinfoBoxes(path, 1);
        QVERIFY(boxes);
        QCOMPARE(boxes->width(), LayerFixture::pageWidth);
        QCOMPARE(boxes->height(), LayerFixture::pageHeight);

        // No text of a hidden layer, the text on no layer kept.
        const QByteArray text = TestSupport::pdfText(path, {}, &ok).toUtf8();
        QVERIFY(ok);
        QVERIFY(text.contains("ALWAYS"));
        for (const QString& layer : {QStringLiteral("Size M"), QStringLiteral("Notes")})
            for (const QString& word : LayerFixture::textsOf(layer))
                QCOMPARE(text.contains(word.toLatin1()), chosen.isOn(layer));

        // Each square shows exactly when its layer is on (poppler; the other
        // renderers are compared in the ui tests, which can load Qt PDF).
        const int dpi = 36;
        const Raster page = render(path, 1, dpi);
        QVERIFY(!page.isNull());
        for (const LayerFixture::Region& region : LayerFixture::regions()) {
            const QList<int> colour = colourAt(page, region.centre, dpi);
            // Exactly one of shown and white must hold: a layer that is on must show its colour
            // and not white, and a layer that is off must leave the patch white.
            const bool shown = near(colour, region.red, region.green, region.blue);
            const bool white = near(colour, 255, 255, 255);
            QVERIFY2(shown == chosen.isOn(region.layer) && shown != white,
                     qPrintable(QStringLiteral("%1 at %2,%3: %4,%5,%6")
                                    .arg(region.layer)
                                    .arg(region.centre.x())
                                    .arg(region.centre.y())
                                    .arg(colour[0])
                                    .arg(colour[1])
                                    .arg(colour[2])));
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfLayers)
#include "tst_pdf_layers.moc"
