/*
 * Builds in memory a one-page PDF holding an optional content group "Notes", whose default state
 * follows the Layer argument, and a content stream chosen by case name in contentOf. makeTextPdf
 * picks the /F1 font from the same name: Helvetica, a simple TrueType font, or a Type 0 composite
 * in horizontal or vertical mode. The TrueType and composite fonts share one descriptor builder
 * that embeds DejaVu Sans read from disk. A TrueTypeFont opened once per document supplies the
 * glyph indexes and advances behind /Widths, /W, /W2, the ToUnicode map and the hex glyph codes of
 * the composite cases.
 */
#include "text_layer_fixture.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <stdexcept>

namespace {

// Fixed system path read both by FreeType and by fontFile, so every case except the Helvetica ones
// needs DejaVu Sans installed exactly here, or the build throws std::runtime_error.
const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyph indexes and advances of DejaVu Sans, read through FreeType.
class TrueTypeFont {
public:
    // Either step failing throws, so a constructed object always holds a loaded face.
    TrueTypeFont() {
        if (FT_Init_FreeType(&m_library) != 0 || FT_New_Face(m_library, dejaVu, 0, &m_face) != 0)
            throw std::runtime_error("DejaVu Sans cannot be read");
    }
    ~TrueTypeFont() {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    // The cast keeps bytes above 127 from turning negative before the charmap lookup; a character
    // the face lacks maps to glyph 0.
    unsigned glyph(char c) const { return FT_Get_Char_Index(m_face, static_cast<unsigned char>(c)); }
    // Loads the glyph unscaled, so the advance is in font units, then converts to the 1000-unit
    // glyph space of PDF widths: an advance of 1233 units in a 2048-unit em gives 1233 * 1000 /
    // 2048 ≈ 602.05.
    double width(unsigned glyph) const {
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_SCALE);
        return m_face->glyph->metrics.horiAdvance * 1000.0 / m_face->units_per_EM;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// The whole file as bytes for embedding; it fails with the same message as the constructor when
// the file cannot be opened.
QByteArray fontFile() {
    QFile file(QString::fromLatin1(dejaVu));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("DejaVu Sans cannot be read");
    return file.readAll();
}

// Helvetica is one of the standard fonts a reader supplies itself, so no /Widths, descriptor or
// embedded file is given, which is what the "without widths" case needs.
QPDFObjectHandle standardFont(QPDF& pdf) {
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

// Embeds the raw TrueType bytes; /Length1 records their uncompressed length, here the file size,
// as FontFile2 streams carry it.
QPDFObjectHandle embeddedFile(QPDF& pdf, const TrueTypeFont&) {
    const QByteArray bytes = fontFile();
    QPDFObjectHandle stream = pdf.newStream(bytes.toStdString());
    stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(bytes.size()));
    return stream;
}

// The metrics are fixed literals; /Flags 32 marks the font nonsymbolic. Each call embeds another
// copy of the font file, once per font built.
QPDFObjectHandle descriptor(QPDF& pdf, const TrueTypeFont& font) {
    QPDFObjectHandle d = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>");
    d.replaceKey("/FontFile2", embeddedFile(pdf, font));
    return pdf.makeIndirectObject(d);
}

// Simple TrueType font over codes 32 to 126 with WinAnsi encoding; /Widths holds 95 entries in
// code order, so entry i belongs to code 32 + i.
QPDFObjectHandle trueTypeFont(QPDF& pdf, const TrueTypeFont& font) {
    QPDFObjectHandle f = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding /FirstChar 32 "
        "/LastChar 126 >>");
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    // The bounds must match /FirstChar and /LastChar, or every width after a mismatch would belong
    // to the wrong code.
    for (int c = 32; c <= 126; ++c)
        widths.appendItem(QPDFObjectHandle::newReal(font.width(font.glyph(static_cast<char>(c))), 1));
    f.replaceKey("/Widths", widths);
    f.replaceKey("/FontDescriptor", descriptor(pdf, font));
    return pdf.makeIndirectObject(f);
}

// Every printable ASCII character's glyph, for /W, /W2 and the text-extraction map.
std::map<unsigned, char> glyphsOfAscii(const TrueTypeFont& font) {
    // emplace keeps the first character for a glyph index, so characters sharing a glyph (such as
    // several missing ones at glyph 0) leave only the lowest code. The map's order by glyph index
    // keeps /W and the CMap ascending.
    std::map<unsigned, char> glyphs;
    for (int c = 32; c <= 126; ++c)
        glyphs.emplace(font.glyph(static_cast<char>(c)), static_cast<char>(c));
    return glyphs;
}

// ToUnicode CMap over two-byte codes: each bfchar line maps a glyph code (equal to the CID under
// Identity) to its ASCII code point, so text extracted from the composite cases reads as ASCII; a
// glyph 37 for 'B' gives "<0025> <0042>".
QPDFObjectHandle toUnicode(QPDF& pdf, const std::map<unsigned, char>& glyphs) {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def "
        "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // The count before beginbfchar must equal the number of lines written below, hence
    // glyphs.size().
    map += std::to_string(glyphs.size()) + " beginbfchar\n";
    char line[40];
    for (const auto& [glyph, c] : glyphs) {
        std::snprintf(line, sizeof line, "<%04X> <%04X>\n", glyph, static_cast<unsigned>(c));
        map += line;
    }
    map += "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return pdf.newStream(map);
}

// Type 0 font whose descendant CIDFontType2 maps CIDs to glyphs by identity, so each two-byte code
// in the content is a glyph index. /W gives every ASCII glyph its own width; only the vertical
// variant adds /W2, /DW2 and the Identity-V encoding.
QPDFObjectHandle compositeFont(QPDF& pdf, const TrueTypeFont& font, bool vertical) {
    const std::map<unsigned, char> glyphs = glyphsOfAscii(font);
    QPDFObjectHandle cid = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 500 >>");
    QPDFObjectHandle w = QPDFObjectHandle::newArray();
    QPDFObjectHandle w2 = QPDFObjectHandle::newArray();
    for (const auto& [glyph, c] : glyphs) {
        w.appendItem(QPDFObjectHandle::newInteger(glyph));
        w.appendItem(QPDFObjectHandle::newArray({QPDFObjectHandle::newReal(font.width(glyph), 1)}));
        // Letters of their own height in the column; the rest take /DW2.
        if (c >= 'A' && c <= 'Z') {
            w2.appendItem(QPDFObjectHandle::newInteger(glyph));
            // W2 entry "c [w1y vx vy]": the vertical advance runs from -900 for 'A' down to -900 -
            // 10 * 25 = -1150 for 'Z', with the position vector at half the width and 880 up.
            w2.appendItem(QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(-900 - 10 * (c - 'A')),
                                                      QPDFObjectHandle::newReal(font.width(glyph) / 2, 1),
                                                      QPDFObjectHandle::newInteger(880)}));
        }
    }
    cid.replaceKey("/W", w);
    if (vertical) {
        cid.replaceKey("/W2", w2);
        // Vertical metrics for every glyph without a /W2 entry: origin 880 up, advance 1100 down.
        cid.replaceKey("/DW2", QPDFObjectHandle::parse("[880 -1100]"));
    }
    cid.replaceKey("/FontDescriptor", descriptor(pdf, font));
    QPDFObjectHandle type0 =
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans >>");
    // Identity-V switches the font to vertical writing, where /W2 and /DW2 apply; the horizontal
    // font leaves them out.
    type0.replaceKey("/Encoding", QPDFObjectHandle::newName(vertical ? "/Identity-V" : "/Identity-H"));
    type0.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({pdf.makeIndirectObject(cid)}));
    type0.replaceKey("/ToUnicode", toUnicode(pdf, glyphs));
    return pdf.makeIndirectObject(type0);
}

// Text as two-byte glyph codes, in a hex string.
std::string glyphCodes(const TrueTypeFont& font, const char* text) {
    // Four hex digits per character, the two-byte code Identity-H and Identity-V expect; "AB" with
    // glyphs 36 and 37 becomes "<00240025>". code[8] holds the digits and the terminator.
    std::string out = "<";
    char code[8];
    for (const char* c = text; *c; ++c) {
        std::snprintf(code, sizeof code, "%04X", font.glyph(*c));
        out += code;
    }
    return out + ">";
}

// Names must be spelled as in cases(); any name that matches none falls through to the clip-mode
// content. Every case has exactly one BDC ... EMC section.
std::string contentOf(const QString& name, const TrueTypeFont& font) {
    // Shared by both simple-font cases: ' moves one 30-point leading down inside the layer and
    // shows "again", and T* after EMC moves another leading down.
    if (name == QLatin1String("standard font without widths") ||
        name == QLatin1String("embedded TrueType with widths"))
        return "BT /F1 24 Tf 30 TL 40 700 Td (BEFORE ) Tj /OC /Notes BDC (SECRET word ) Tj (again) ' EMC "
               "(AFTER) Tj T* (AFTER two) Tj ET";
    // Tz 150 widens glyphs, Tc 1.5 and Tw 6 add spacing; the " operator sets word spacing 4 and
    // character spacing -1 inside the layer, and those values remain in force for the AFTER text
    // after EMC.
    if (name == QLatin1String("Tz 150 with Tc and Tw"))
        return "BT /F1 20 Tf 150 Tz 1.5 Tc 6 Tw 26 TL 40 700 Td (BEFORE ) Tj /OC /Notes BDC (SECRET a b ) Tj "
               "4 -1 (SECRET c) \" EMC (AFTER x) Tj T* (AFTER two) Tj ET";
    // TJ numbers are thousandths of text space taken off the position: -120 moves the next glyphs
    // right, 250 and 80 move them left.
    if (name == QLatin1String("TJ with kerning"))
        return "BT /F1 24 Tf 30 TL 40 700 Td [(BEF) -120 (ORE )] TJ /OC /Notes BDC [(SEC) 250 (RET) -300 "
               "( word) 80 ( )] TJ EMC [(AF) 60 (TER)] TJ T* [(AFTER) -500 (two)] TJ ET";
    if (name == QLatin1String("Type 0 Identity-H"))
        return "BT /F1 24 Tf 40 700 Td " + glyphCodes(font, "BEFORE ") + " Tj /OC /Notes BDC " +
               glyphCodes(font, "SECRET word ") + " Tj EMC " + glyphCodes(font, "AFTER") + " Tj ET";
    // One column from 300 760 downwards; 1 Tc adds to each vertical advance, and the -200 in the
    // TJ array shifts along the column.
    if (name == QLatin1String("Type 0 vertical"))
        return "BT /F1 24 Tf 1 Tc 300 760 Td " + glyphCodes(font, "BEFORE") + " Tj /OC /Notes BDC " +
               glyphCodes(font, "SECRET ab") + " Tj [" + glyphCodes(font, "xY") + " -200 " +
               glyphCodes(font, "Z") + "] TJ EMC " + glyphCodes(font, "AFTER") + " Tj ET";
    // clip mode: the hidden text would clip the fill after it.
    return "BT /F1 72 Tf 7 Tr 40 600 Td /OC /Notes BDC (SECRET) Tj EMC ET 0 0 1 rg 20 560 500 140 re f "
           "BT 0 Tr 0 g /F1 24 Tf 40 480 Td (AFTER) Tj ET";
}

} // namespace

namespace TextLayerFixture {

// Each name must match a branch of contentOf and of the font choice in makeTextPdf.
QStringList cases() {
    return {QStringLiteral("standard font without widths"),
            QStringLiteral("embedded TrueType with widths"),
            QStringLiteral("Type 0 Identity-H"),
            QStringLiteral("Type 0 vertical"),
            QStringLiteral("Tz 150 with Tc and Tw"),
            QStringLiteral("TJ with kerning"),
            QStringLiteral("clip mode")};
}

QByteArray makeTextPdf(const QString& caseName, Layer layer) {
    // On and Invisible both list the group under /ON; only Off lists it under /OFF.
    const bool layerOnByDefault = layer != Layer::Off;
    const TrueTypeFont font;
    QPDF pdf;
    pdf.emptyPDF();
    // One indirect group object shared by /OCGs, /Order, the /ON or /OFF array and the page's
    // /Properties entry /Notes, the name the content's BDC refers to.
    QPDFObjectHandle notes =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Notes) >>"));
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    config.replaceKey("/Order", QPDFObjectHandle::newArray({notes}));
    config.replaceKey(layerOnByDefault ? "/ON" : "/OFF", QPDFObjectHandle::newArray({notes}));
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", QPDFObjectHandle::newArray({notes}));
    properties.replaceKey("/D", config);
    pdf.getRoot().replaceKey("/OCProperties", properties);

    // "embedded TrueType with widths" and "TJ with kerning" take the final branch.
    QPDFObjectHandle f1;
    if (caseName == QLatin1String("standard font without widths") ||
        caseName == QLatin1String("Tz 150 with Tc and Tw") || caseName == QLatin1String("clip mode"))
        f1 = standardFont(pdf);
    else if (caseName == QLatin1String("Type 0 Identity-H"))
        f1 = compositeFont(pdf, font, false);
    else if (caseName == QLatin1String("Type 0 vertical"))
        f1 = compositeFont(pdf, font, true);
    else
        f1 = trueTypeFont(pdf, font);

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", f1);
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle ocProperties = QPDFObjectHandle::newDictionary();
    ocProperties.replaceKey("/Notes", notes);
    resources.replaceKey("/Properties", ocProperties);

    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Resources", resources);
    std::string content = contentOf(caseName, font);
    // Replaces every occurrence, and each case has one BDC and one EMC; in clip mode the 3 Tr
    // inside the layer overrides the 7 Tr set before it.
    if (layer == Layer::Invisible) {
        // The renderer places the text itself and draws none of it; render mode 0 again after it.
        content = QString::fromStdString(content)
                      .replace(QLatin1String("/OC /Notes BDC"), QLatin1String("/OC /Notes BDC 3 Tr"))
                      .replace(QLatin1String("EMC"), QLatin1String("0 Tr EMC"))
                      .toStdString();
    }
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A static /ID makes the same case and layer produce identical bytes on every run.
    writer.setStaticID(true);
    // Optional content groups need PDF 1.5 or later.
    writer.setMinimumPDFVersion("1.5");
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace TextLayerFixture
