/*
 * Builds, from a font dictionary, the glyph advances that measure() adds up over a string of
 * character codes. The constructor picks one reader. Type 0 fonts go to readComposite, which
 * collects CID ranges that cidWidth searches. Every other font goes to readSimple, which fills a
 * 256-entry table from the font's own width array or, for a standard font without one, through
 * simpleWidth and StandardFontMetrics. A reader sets m_known only when it finishes, so measure
 * returns nothing for a font that no reader could handle.
 */
#include "font_metrics.h"

#include "standard_font_metrics.h"

#include <QString>

#include <qpdf/QUtil.hh>

#include <algorithm>

namespace {

bool isName(QPDFObjectHandle object, const char* name) {
    return object.isName() && object.getName() == name;
}

// A width array's entries are the file's: a number that is not one counts as 0.
double number(QPDFObjectHandle object) {
    return object.isNumber() ? object.getNumericValue() : 0.0;
}

// Bounds a CID read from a file to the codes two bytes can carry.
bool cidInRange(double value) {
    return value >= 0 && value <= 65535;
}

} // namespace

FontMetrics::FontMetrics(QPDFObjectHandle font) {
    // A value that is not a dictionary leaves m_known false, so measure gives nothing for it.
    if (!font.isDictionary())
        return;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (isName(subtype, "/Type0"))
        readComposite(font);
    else
        readSimple(font, isName(subtype, "/Type3"));
}

void FontMetrics::readSimple(QPDFObjectHandle font, bool type3) {
    // Sized before any early return; measure reads the table only once m_known is set, and each
    // early return below leaves m_known false.
    m_simple.assign(256, std::nullopt);
    // Widths are in thousandths of text space, except in Type 3 fonts, which scale them by the
    // first /FontMatrix entry: with 0.01 there, a width of 50 becomes 0.5.
    double scale = 0.001;
    if (type3) {
        QPDFObjectHandle matrix = font.getKey("/FontMatrix");
        if (!matrix.isArray() || matrix.getArrayNItems() != 6 || !matrix.getArrayItem(0).isNumber())
            return;
        scale = matrix.getArrayItem(0).getNumericValue();
    }
    QPDFObjectHandle widths = font.getKey("/Widths");
    if (widths.isArray()) {
        double missing = 0;
        QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
        if (descriptor.isDictionary() && descriptor.getKey("/MissingWidth").isNumber())
            missing = descriptor.getKey("/MissingWidth").getNumericValue();
        QPDFObjectHandle firstChar = font.getKey("/FirstChar");
        const int first = firstChar.isInteger() ? static_cast<int>(firstChar.getIntValue()) : 0;
        const int count = widths.getArrayNItems();
        // Codes before /FirstChar or past the last entry take /MissingWidth. With /FirstChar 32
        // and 95 widths, code 65 reads entry 33, while codes 127 and 200 take the missing width.
        for (int code = 0; code < 256; ++code) {
            const int index = code - first;
            m_simple[code] =
                (index >= 0 && index < count ? number(widths.getArrayItem(index)) : missing) * scale;
        }
        m_known = true;
        return;
    }
    if (type3)
        return;
    // No widths: one of the standard fonts, whose metrics every reader knows.
    QPDFObjectHandle baseFont = font.getKey("/BaseFont");
    // A font name that StandardFontMetrics does not know leaves the font unknown; substr(1) drops
    // the name's leading slash.
    if (!baseFont.isName() || !StandardFontMetrics::available(baseFont.getName().substr(1)))
        return;
    m_standardFont = baseFont.getName().substr(1);
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    // /Encoding is either a name or a dictionary whose /BaseEncoding names the base. Symbolic
    // standard fonts, and base names other than these two, keep the font's built-in encoding.
    QPDFObjectHandle base = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
    if (!StandardFontMetrics::symbolic(m_standardFont) &&
        (isName(base, "/WinAnsiEncoding") || isName(base, "/MacRomanEncoding")))
        m_baseEncoding = base.getName();
    if (encoding.isDictionary()) {
        if (QPDFObjectHandle differences = encoding.getKey("/Differences"); differences.isArray()) {
            m_differences.assign(256, std::string());
            int code = 0;
            for (QPDFObjectHandle item : differences.aitems()) {
                if (item.isInteger()) {
                    // An integer sets the code of the next name. Clamping at 256 makes the code <
                    // 256 test drop names that come after an out-of-range start. For example, [65
                    // /A /B 200 /C] puts A at 65, B at 66 and C at 200.
                    code = static_cast<int>(std::clamp<long long>(item.getIntValue(), 0, 256));
                } else if (item.isName() && code < 256) {
                    m_differences[code++] = item.getName().substr(1);
                }
            }
        }
    }
    for (int code = 0; code < 256; ++code)
        m_simple[code] = simpleWidth(static_cast<unsigned char>(code)).value_or(0.0) / 1000.0;
    m_known = true;
}

// A standard font's width of a code, through the font's encoding.
std::optional<double> FontMetrics::simpleWidth(unsigned char code) const {
    // Lookup order: a /Differences name wins; then the built-in encoding when no base encoding is
    // named; otherwise the base encoding's byte translated to Unicode.
    if (!m_differences.empty() && !m_differences[code].empty())
        return StandardFontMetrics::widthOfGlyph(m_standardFont, m_differences[code]);
    if (m_baseEncoding.empty())
        return StandardFontMetrics::widthOfBuiltInCode(m_standardFont, code);
    const std::string byte(1, static_cast<char>(code));
    const std::string utf8 =
        m_baseEncoding == "/WinAnsiEncoding" ? QUtil::win_ansi_to_utf8(byte) : QUtil::mac_roman_to_utf8(byte);
    const QString text = QString::fromStdString(utf8);
    // A byte that has no character in the base encoding gives no width, which readSimple turns
    // into 0.
    if (text.isEmpty())
        return std::nullopt;
    return StandardFontMetrics::widthOfUnicode(m_standardFont, text.at(0).unicode());
}

void FontMetrics::readComposite(QPDFObjectHandle font) {
    // Set before the checks below, but any early return still leaves m_known false, so measure
    // returns nothing for such a font.
    m_composite = true;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    // Other encodings map codes of varying length to CIDs through a CMap, which is not read here.
    if (isName(encoding, "/Identity-V"))
        m_vertical = true;
    else if (!isName(encoding, "/Identity-H"))
        return;
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    // Only the first descendant is read; a value that is not an array is tried as the CID font
    // itself.
    QPDFObjectHandle cidFont =
        descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0) : descendants;
    if (!cidFont.isDictionary())
        return;
    if (!m_vertical) {
        m_defaultCidWidth =
            cidFont.getKey("/DW").isNumber() ? cidFont.getKey("/DW").getNumericValue() / 1000 : 1.0;
        QPDFObjectHandle w = cidFont.getKey("/W");
        if (w.isArray()) {
            const int count = w.getArrayNItems();
            for (int i = 0; i + 1 < count;) {
                QPDFObjectHandle first = w.getArrayItem(i);
                QPDFObjectHandle next = w.getArrayItem(i + 1);
                // A malformed or out-of-range entry stops the parse, and the ranges read so far
                // are kept.
                if (!first.isNumber() || !cidInRange(first.getNumericValue()))
                    break;
                const auto start = static_cast<unsigned>(first.getNumericValue());
                if (next.isArray()) {
                    // c [w1 w2 ...]
                    unsigned cid = start;
                    for (QPDFObjectHandle width : next.aitems())
                        m_cidWidths.push_back(Range{cid, cid, number(width) / 1000}), ++cid;
                    i += 2;
                } else if (i + 2 < count && next.isNumber() && cidInRange(next.getNumericValue())) {
                    // c_first c_last w
                    m_cidWidths.push_back(Range{start, static_cast<unsigned>(next.getNumericValue()),
                                                number(w.getArrayItem(i + 2)) / 1000});
                    i += 3;
                } else {
                    break;
                }
            }
        }
    } else {
        // Vertical: the first number of each entry is the displacement (w1y), usually negative.
        m_defaultCidWidth = -1.0;
        QPDFObjectHandle dw2 = cidFont.getKey("/DW2");
        if (dw2.isArray() && dw2.getArrayNItems() == 2 && dw2.getArrayItem(1).isNumber())
            m_defaultCidWidth = dw2.getArrayItem(1).getNumericValue() / 1000;
        QPDFObjectHandle w2 = cidFont.getKey("/W2");
        if (w2.isArray()) {
            const int count = w2.getArrayNItems();
            for (int i = 0; i + 1 < count;) {
                QPDFObjectHandle first = w2.getArrayItem(i);
                QPDFObjectHandle next = w2.getArrayItem(i + 1);
                if (!first.isNumber() || !cidInRange(first.getNumericValue()))
                    break;
                const auto start = static_cast<unsigned>(first.getNumericValue());
                if (next.isArray()) {
                    // c [w1y v1x v1y w1y v1x v1y ...]
                    unsigned cid = start;
                    const int n = next.getArrayNItems();
                    // Only the first number of each triple, w1y, is kept, and an incomplete last
                    // triple is dropped. For example, 5 [-1000 500 880 -900 500 880] gives CID 5 a
                    // value of -1.0 and CID 6 a value of -0.9.
                    for (int j = 0; j + 2 < n; j += 3)
                        m_cidWidths.push_back(Range{cid, cid, number(next.getArrayItem(j)) / 1000}), ++cid;
                    i += 2;
                } else if (i + 4 < count && next.isNumber() && cidInRange(next.getNumericValue())) {
                    // c_first c_last w1y v1x v1y
                    m_cidWidths.push_back(Range{start, static_cast<unsigned>(next.getNumericValue()),
                                                number(w2.getArrayItem(i + 2)) / 1000});
                    i += 5;
                } else {
                    break;
                }
            }
        }
    }
    // cidWidth's binary search needs the ranges sorted by first CID. The sort is stable, so of two
    // ranges with the same start, the one later in the file is found.
    std::stable_sort(m_cidWidths.begin(), m_cidWidths.end(),
                     [](const Range& a, const Range& b) { return a.first < b.first; });
    m_known = true;
}

double FontMetrics::cidWidth(unsigned cid) const {
    // The ranges sorted by their first CID: the last one starting at or before `cid`.
    auto after = std::upper_bound(m_cidWidths.begin(), m_cidWidths.end(), cid,
                                  [](unsigned value, const Range& range) { return value < range.first; });
    // No range starts at or before this CID.
    if (after == m_cidWidths.begin())
        return m_defaultCidWidth;
    const Range& range = *(after - 1);
    // With ranges 10–20 at 0.5 and 30–30 at 0.7, CID 25 finds the range 10–20, lies past its end,
    // and gets the default.
    return cid <= range.last ? range.width : m_defaultCidWidth;
}

std::optional<FontMetrics::Shown> FontMetrics::measure(const std::string& codes) const {
    if (!m_known)
        return std::nullopt;
    Shown shown;
    if (m_composite) {
        // Identity: two bytes a code, the code is the CID; a lone last byte is ignored.
        for (size_t i = 0; i + 1 < codes.size(); i += 2) {
            // High byte first: the bytes 0x01 0x02 give CID 258.
            const unsigned cid =
                (static_cast<unsigned char>(codes[i]) << 8) | static_cast<unsigned char>(codes[i + 1]);
            shown.displacement += cidWidth(cid);
            ++shown.glyphs;
        }
        return shown;
    }
    for (const char byte : codes) {
        const auto code = static_cast<unsigned char>(byte);
        shown.displacement += m_simple[code].value_or(0.0);
        ++shown.glyphs;
        // Only simple fonts count spaces; composite strings always report zero, so word spacing is
        // never added for them.
        shown.spaces += code == 32 ? 1 : 0;
    }
    return shown;
}
