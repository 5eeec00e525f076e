/*
 * Builds the layered pattern page with qpdf from six optional content groups and a default
 * configuration that sets their states, order, radio group, lock and print auto-state. The page's
 * content paints each layer's square through marked content, form XObjects and an annotation.
 * regions and textsOf describe what that content draws, so a render or extracted text can be
 * checked against the layer states. They must be kept in step with the content stream.
 */
#include "layer_fixture.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <initializer_list>

namespace LayerFixture {
namespace {

using Obj = QPDFObjectHandle;

Obj list(std::initializer_list<Obj> items) {
    Obj array = Obj::newArray();
    for (const Obj& item : items)
        array.appendItem(item);
    return array;
}

Obj name(const char* n) {
    return Obj::newName(n);
}

// Groups are indirect, so the configuration arrays, the /OC entries and the /Properties names all
// refer to one object.
Obj group(QPDF& pdf, const char* title) {
    Obj dict = Obj::newDictionary();
    dict.replaceKey("/Type", name("/OCG"));
    dict.replaceKey("/Name", Obj::newUnicodeString(title));
    return pdf.makeIndirectObject(dict);
}

// Returns a Form XObject stream whose bounding box runs from the origin to (w, h).
Obj form(QPDF& pdf, const std::string& content, double w, double h) {
    Obj stream = pdf.newStream(content);
    Obj dict = stream.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Form"));
    dict.replaceKey("/BBox", Obj::newFromRectangle(Obj::Rectangle(0, 0, w, h)));
    return stream;
}

Obj rectangle(double x0, double y0, double x1, double y1) {
    return Obj::newFromRectangle(Obj::Rectangle(x0, y0, x1, y1));
}

} // namespace

QByteArray makeLayeredPdf(int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    Obj grid = group(pdf, "Grid");
    Obj sizeS = group(pdf, "Size S");
    Obj seam = group(pdf, "Seam allowance");
    Obj sizeM = group(pdf, "Size M");
    Obj sizeL = group(pdf, "Size L");
    Obj notes = group(pdf, "Notes");
    // Notes asks to be on for viewing and printing, although the default configuration lists it
    // under /OFF.
    notes.replaceKey("/Usage", Obj::parse("<< /View << /ViewState /ON >> /Print << /PrintState /ON >> >>"));

    Obj config = Obj::newDictionary();
    config.replaceKey("/Name", Obj::newUnicodeString("Pattern"));
    config.replaceKey("/ON", list({grid, sizeS, seam}));
    config.replaceKey("/OFF", list({sizeM, sizeL, notes}));
    // The string "Sizes" heads a nested list, and the list holding Seam allowance right after Size
    // S nests it under Size S.
    config.replaceKey(
        "/Order",
        list({grid, list({Obj::newUnicodeString("Sizes"), sizeS, list({seam}), sizeM, sizeL}), notes}));
    // At most one of Size S, M and L can be on at once.
    config.replaceKey("/RBGroups", list({list({sizeS, sizeM, sizeL})}));
    config.replaceKey("/Locked", list({grid}));
    // On a print event, Notes takes the state that its /Print usage gives.
    Obj autoState = Obj::newDictionary();
    autoState.replaceKey("/Event", name("/Print"));
    autoState.replaceKey("/Category", list({name("/Print")}));
    autoState.replaceKey("/OCGs", list({notes}));
    config.replaceKey("/AS", list({autoState}));
    Obj everything = Obj::newDictionary();
    everything.replaceKey("/Name", Obj::newUnicodeString("Everything"));
    everything.replaceKey("/BaseState", name("/ON"));
    Obj properties = Obj::newDictionary();
    properties.replaceKey("/OCGs", list({grid, sizeS, seam, sizeM, sizeL, notes}));
    properties.replaceKey("/D", config);
    properties.replaceKey("/Configs", list({everything}));
    pdf.getRoot().replaceKey("/OCProperties", properties);

    // Size L: the form's own /OC is the layer (Ghostscript ignores that tag).
    Obj sizeLForm = form(pdf, "0 0 1 rg 0 0 72 72 re f\n", 72, 72);
    // Size L is hidden or shown through the form's own /OC entry. The page's content paints the
    // form without any marked content.
    sizeLForm.getDict().replaceKey("/OC", sizeL);
    // Seam allowance: a layer inside a form that has none.
    Obj seamForm = form(pdf, "/OC /P0 BDC 0 1 1 rg 0 0 72 72 re f EMC\n", 72, 72);
    // /P0 is resolved in the form's own resources, which lie apart from the page's /Properties.
    seamForm.getDict().replaceKey("/Resources", Obj::parse("<< >>"));
    Obj seamProperties = Obj::newDictionary();
    seamProperties.replaceKey("/P0", seam);
    seamForm.getDict().getKey("/Resources").replaceKey("/Properties", seamProperties);

    Obj font = pdf.makeIndirectObject(
        Obj::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    Obj resources = Obj::newDictionary();
    resources.replaceKey("/Font", Obj::newDictionary());
    resources.getKey("/Font").replaceKey("/F1", font);
    Obj xobjects = Obj::newDictionary();
    xobjects.replaceKey("/FxL", sizeLForm);
    xobjects.replaceKey("/FxSeam", seamForm);
    resources.replaceKey("/XObject", xobjects);
    // These names are the ones the content's BDC operators use. Size L and Seam allowance are
    // reached through their forms instead.
    Obj pageProperties = Obj::newDictionary();
    pageProperties.replaceKey("/G", grid);
    pageProperties.replaceKey("/S", sizeS);
    pageProperties.replaceKey("/M", sizeM);
    pageProperties.replaceKey("/N", notes);
    resources.replaceKey("/Properties", pageProperties);

    // The squares sit at x 18, 126 and 234 on rows y 162 and 54 in PDF coordinates. Size M's green
    // fill is larger than its square and clipped to it. The ' operator moves down by the 10 pt
    // leading before it shows SIZEMQUOTE.
    const std::string content =
        "/OC /G BDC 0.5 g 18 238 324 10 re f EMC\n"
        "/OC /S BDC 1 0 0 rg 18 162 72 72 re f EMC\n"
        // Nested sections: after the inner EMC the outer one is still hidden.
        "/OC /M BDC /Layer /OC /G BDC EMC q 126 162 72 72 re W n 0 1 0 rg 100 140 150 150 re f Q\n"
        "BT /F1 8 Tf 10 TL 126 30 Td (SIZEMTEXT) Tj (SIZEMQUOTE) ' ET EMC\n"
        "q 1 0 0 1 234 162 cm /FxL Do Q\n"
        "/OC /N BDC 1 1 0 rg 18 54 72 72 re f BT /F1 8 Tf 18 30 Td (NOTESTEXT) Tj ET EMC\n"
        "q 1 0 0 1 234 54 cm /FxSeam Do Q\n"
        "BT /F1 8 Tf 250 30 Td (ALWAYS) Tj ET\n";
    Obj page = Obj::newDictionary();
    page.replaceKey("/Type", name("/Page"));
    // The page is 360 x 252 pt, the size that regions measures its centres from.
    page.replaceKey("/MediaBox", rectangle(0, 0, pageWidth, pageHeight));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));

    Obj appearance = form(pdf, "1 0 1 rg 0 0 72 72 re f\n", 72, 72);
    Obj annotation = Obj::newDictionary();
    annotation.replaceKey("/Type", name("/Annot"));
    annotation.replaceKey("/Subtype", name("/Square"));
    annotation.replaceKey("/Rect", rectangle(126, 54, 198, 126));
    // Flag 4 is the Print flag, so the annotation is printed as well as shown.
    annotation.replaceKey("/F", Obj::newInteger(4));
    // The /OC entry puts the annotation on Notes.
    annotation.replaceKey("/OC", notes);
    annotation.replaceKey("/AP", Obj::newDictionary());
    annotation.getKey("/AP").replaceKey("/N", appearance);
    page.replaceKey("/Annots", list({pdf.makeIndirectObject(annotation)}));

    for (int i = 0; i < pages; ++i) {
        // Page one uses the dictionary built above. Each later page gets its own content stream
        // and its own annotation object instead of those of page one.
        Obj copy = i == 0 ? page : page.shallowCopy();
        if (i > 0) {
            copy.replaceKey("/Contents", pdf.newStream(content));
            copy.replaceKey("/Annots", list({pdf.makeIndirectObject(annotation.shallowCopy())}));
        }
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(copy)), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A fixed ID makes the output bytes the same on every run.
    writer.setStaticID(true);
    // PDF 1.5 is the version that introduced optional content.
    writer.setMinimumPDFVersion("1.5");
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// The Size S square spans PDF y 162 to 234 with its centre at 198, so it lies 54 pt from the top.
// Only the magenta Notes square is marked as drawn by an annotation.
QList<Region> regions() {
    // Centres measured from the top-left corner (PDF y grows upwards: 252 - y).
    return {
        {QStringLiteral("Grid"), 128, 128, 128, QPoint(180, 252 - 244)},
        {QStringLiteral("Size S"), 255, 0, 0, QPoint(54, 252 - 198)},
        {QStringLiteral("Size M"), 0, 255, 0, QPoint(162, 252 - 198)},
        {QStringLiteral("Size L"), 0, 0, 255, QPoint(270, 252 - 198)},
        {QStringLiteral("Notes"), 255, 255, 0, QPoint(54, 252 - 90)},
        {QStringLiteral("Notes"), 255, 0, 255, QPoint(162, 252 - 90), true},
        {QStringLiteral("Seam allowance"), 0, 255, 255, QPoint(270, 252 - 90)},
    };
}

// Any layer without text, and any unknown name, gives an empty list.
QStringList textsOf(const QString& layer) {
    if (layer == QLatin1String("Size M"))
        return {QStringLiteral("SIZEMTEXT"), QStringLiteral("SIZEMQUOTE")};
    if (layer == QLatin1String("Notes"))
        return {QStringLiteral("NOTESTEXT")};
    return {};
}

} // namespace LayerFixture
