/*
 * Checks every way of making a new document from a layered page: a one-page copy, selected pages,
 * a crop in portrait or landscape, and a crop placed on Letter paper. Each must keep hidden layers
 * hidden and carry the optional-content settings along. generate builds the row's document, and
 * expectedLook derives from the source's rendering what it should show. lookOf picks the matching
 * area of the rendered result, so the two rasters compare pixel by pixel. Other tests read the
 * carried /OCProperties to check that the groups the settings name and the content uses form one
 * listed set, and that a document without layers gains no settings.
 */
#include "pdf/crop_and_place.h"
#include "pdf/page_copy.h"
#include "pdf/selected_pages.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "test_environment.h"

#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>

using namespace PdfFixture;

namespace {

constexpr int dpi = 24; // 3 points per pixel

// Rounds to whole pixels at 24 dpi: 144 points give 48 pixels.
int pixels(double points) {
    return qRound(points * dpi / 72.0);
}

// The cut used by the crop rows: 6 x 5 inches from the top-left corner, which
// holds every layer of the fixture.
constexpr double cutWidth = 6.0, cutHeight = 5.0;

// Makes the document of the given kind from the source; returns its path.
QString generate(const QString& kind, const QString& source, const QString& folder) {
    // Only kinds ending in landscape ask for a turned crop and a landscape sheet.
    const bool landscape = kind.endsWith(QLatin1String("landscape"));
    if (kind == QLatin1String("one-page copy")) {
        const QString out = folder + QStringLiteral("/copy.pdf");
        // copyPageToFile takes the page as index 0 and writes to the path chosen here.
        PdfEngine::copyPageToFile(source, 0, out);
        return out;
    }
    if (kind == QLatin1String("selected pages"))
        return PdfEngine::generateSelectedPagesPdf(source, 1, 1, folder);
    // The paper kinds are built on the cropped result, so both cropped and paper rows go through
    // createCroppedPdf.
    const QString cropped = PdfEngine::createCroppedPdf(source, landscape, cutWidth, cutHeight, folder);
    if (kind.startsWith(QLatin1String("cropped")))
        return cropped;
    // Letter paper as the screen passes it: the long side across in landscape.
    return PdfEngine::placeOnPaper(cropped, landscape ? 792 : 612, landscape ? 612 : 792, landscape, folder);
}

// What the document of that kind must look like, from the source as a viewer shows it.
Raster expectedLook(const QString& kind, const Raster& shown) {
    if (kind == QLatin1String("one-page copy") || kind == QLatin1String("selected pages"))
        return shown;
    // The cut is the top-left 432 × 360 points, 144 × 120 pixels at 24 dpi; landscape rows expect
    // it turned clockwise.
    const Raster cut = shown.region(0, 0, pixels(cutWidth * 72), pixels(cutHeight * 72));
    return kind.endsWith(QLatin1String("landscape")) ? cut.turnedClockwise() : cut;
}

// Where that look lies on the generated page (the paper carries the cut at an offset).
Raster lookOf(const QString& kind, const Raster& page, const Raster& expected) {
    if (!kind.startsWith(QLatin1String("paper")))
        return page;
    // The cut lies at the top of the paper, against the right edge in landscape, so x is the page
    // width minus the cut width there and 0 otherwise.
    const int x = kind.endsWith(QLatin1String("landscape")) ? page.width - expected.width : 0;
    return page.region(x, 0, expected.width, expected.height);
}

QString groupName(QPDFObjectHandle group) {
    return QString::fromStdString(group.getKey("/Name").getUTF8Value());
}

// Names groups for comparison. Nested arrays are bracketed and plain strings, the order's heading
// labels, are kept as they are, e.g. [Sizes,Size A,Size B].
QStringList names(QPDFObjectHandle array) {
    QStringList out;
    for (QPDFObjectHandle item : array.aitems()) {
        if (item.isArray())
            out << QStringLiteral("[") + names(item).join(QLatin1Char(',')) + QStringLiteral("]");
        else if (item.isString())
            out << QString::fromStdString(item.getUTF8Value());
        else
            out << groupName(item);
    }
    return out;
}

// Every group the content refers to: /Properties of marked content and /OC of
// form XObjects, through nested forms.
void groupsUsed(QPDFObjectHandle resources, std::set<QPDFObjGen>& out, std::set<QPDFObjGen>& seen) {
    // seen stops any form from being walked twice, which also ends cycles of forms that refer to
    // one another.
    if (!resources.isDictionary())
        return;
    // Every /Properties entry counts, whether or not the content stream names it.
    for (const auto& [key, group] : resources.getKey("/Properties").ditems())
        out.insert(group.getObjGen());
    for (auto [key, xobject] : resources.getKey("/XObject").ditems()) {
        if (!xobject.isStream() || !seen.insert(xobject.getObjGen()).second)
            continue;
        if (QPDFObjectHandle oc = xobject.getDict().getKey("/OC"); oc.isDictionary())
            out.insert(oc.getObjGen());
        groupsUsed(xobject.getDict().getKey("/Resources"), out, seen);
    }
}

// The fixture without its layer settings: what a generated document that drops them shows.
QByteArray withoutLayerSettings(const QByteArray& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("layers", bytes.constData(), static_cast<size_t>(bytes.size()));
    // Only the catalog's /OCProperties is removed; the groups and marked content stay on the page.
    pdf.getRoot().removeKey("/OCProperties");
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

PageRecipe layeredPage(int rotate) {
    PageRecipe page = PageRecipe::sized(612, 792, rotate);
    page.layers = true;
    return page;
}

// Six kinds on an unturned page, plus two rows that turn the source page by the given rotation.
void addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rotate");
    for (const char* kind :
         {"one-page copy", "selected pages", "cropped", "cropped landscape", "paper", "paper landscape"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << 0;
    QTest::newRow("selected pages, page turned 90") << QStringLiteral("selected pages") << 90;
    QTest::newRow("one-page copy, page turned 270") << QStringLiteral("one-page copy") << 270;
}

} // namespace

class TestPdfOptionalContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void theFixtureHidesLayersByDefault() {
        // Without this the comparisons below could not tell hidden layers from shown ones.
        QTemporaryDir dir;
        const QByteArray bytes = makePdf({layeredPage(0)});
        const QString layered = dir.filePath(QStringLiteral("layered.pdf"));
        const QString bare = dir.filePath(QStringLiteral("bare.pdf"));
        QVERIFY(writeFile(layered, bytes));
        QVERIFY(writeFile(bare, withoutLayerSettings(bytes)));
        const Raster shown = render(layered, 1, dpi);
        // At 24 dpi the marked content's 144 × 72 points are 48 × 24 = 1152 pixels and the form's
        // 72 × 72 are 576, so exactly 1728 pixels must differ. The on layer's 72-point square at
        // (36, 252) is 576 non-white pixels.
        const Raster everything = render(bare, 1, dpi);
        // The marked content (144 x 72 points) and the form (72 x 72) show only without the settings.
        QCOMPARE(differingPixels(shown, everything),
                 qint64(pixels(144) * pixels(72) + pixels(72) * pixels(72)));
        // The layer that is on shows in both.
        QVERIFY(nonWhitePixels(shown, pixels(36), pixels(252), pixels(72), pixels(72)) ==
                pixels(72) * pixels(72));
    }

    void hiddenLayersStayHidden_data() { addKinds(); }
    void hiddenLayersStayHidden() {
        QFETCH(QString, kind);
        QFETCH(int, rotate);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(source, makePdf({layeredPage(rotate)})));
        TestSupport::DiagnosticCapture console;
        const QString output = generate(kind, source, dir.path());

        // The expectation is the source as a renderer shows it, so the output may differ in no
        // pixel and must hide exactly what the source hides.
        const Raster expected = expectedLook(kind, render(source, 1, dpi));
        const Raster page = render(output, 1, dpi);
        QVERIFY(!page.isNull());
        QCOMPARE(differingPixels(lookOf(kind, page, expected), expected), 0);
    }

    void theLayerSettingsAreCarried_data() { addKinds(); }
    void theLayerSettingsAreCarried() {
        QFETCH(QString, kind);
        QFETCH(int, rotate);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(source, makePdf({layeredPage(rotate)})));
        TestSupport::DiagnosticCapture console;
        const QString output = generate(kind, source, dir.path());

        QPDF pdf;
        pdf.processFile(output.toLocal8Bit().constData());
        const std::string version = pdf.getPDFVersion();
        // Optional content requires PDF 1.5 or later, so the output's version must be at least
        // that.
        QVERIFY2(version >= "1.5", version.c_str());
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        QVERIFY(properties.isDictionary());
        QPDFObjectHandle config = properties.getKey("/D");
        // The source's settings: Size A on, Guides and Size B off, and Size A and Size B as a
        // radio pair under the Sizes heading.
        QCOMPARE(names(config.getKey("/ON")), QStringList{QStringLiteral("Size A")});
        QCOMPARE(names(config.getKey("/OFF")),
                 (QStringList{QStringLiteral("Guides"), QStringLiteral("Size B")}));
        QCOMPARE(names(config.getKey("/Order")),
                 (QStringList{QStringLiteral("Guides"), QStringLiteral("[Sizes,Size A,Size B]")}));
        QCOMPARE(names(config.getKey("/RBGroups")), QStringList{QStringLiteral("[Size A,Size B]")});

        // One set of groups: the settings and the content name the listed ones.
        std::set<QPDFObjGen> listed;
        for (QPDFObjectHandle group : properties.getKey("/OCGs").aitems())
            listed.insert(group.getObjGen());
        // Exactly three groups are listed, and every group named by /ON, /OFF or the radio group,
        // and every group the page uses, must be one of them.
        QCOMPARE(listed.size(), size_t(3));
        std::set<QPDFObjGen> named;
        for (const char* key : {"/ON", "/OFF"})
            for (QPDFObjectHandle group : config.getKey(key).aitems())
                named.insert(group.getObjGen());
        for (QPDFObjectHandle group : config.getKey("/RBGroups").getArrayItem(0).aitems())
            named.insert(group.getObjGen());
        std::set<QPDFObjGen> used, seen;
        // Passing false asks QPDF not to copy a shared /Resources onto the page, so the page's
        // existing dictionary is inspected.
        groupsUsed(QPDFPageDocumentHelper(pdf).getAllPages().at(0).getAttribute("/Resources", false), used,
                   seen);
        QCOMPARE(used.size(), size_t(3));
        for (const QPDFObjGen& group : named)
            QVERIFY(listed.count(group));
        for (const QPDFObjGen& group : used)
            QVERIFY(listed.count(group));
    }

    void aDocumentWithoutLayersGetsNoLayerSettings() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        QVERIFY(writeFile(source, makePdf({PageRecipe::sized(612, 792)})));
        TestSupport::DiagnosticCapture console;
        // The paper kind also runs the crop, so the cropped path is covered through it.
        for (const char* kind : {"one-page copy", "selected pages", "paper"}) {
            const QString output = generate(QString::fromLatin1(kind), source, dir.path());
            QPDF pdf;
            pdf.processFile(output.toLocal8Bit().constData());
            QVERIFY2(!pdf.getRoot().hasKey("/OCProperties"), kind);
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfOptionalContent)
#include "tst_pdf_optional_content.moc"
