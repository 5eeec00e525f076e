#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <string>
#include <vector>

// How far a font moves the text position for a string it shows: its glyphs'
// widths (vertical displacements for vertical writing), the number of glyphs
// and of single-byte spaces, so that a caller can add character and word
// spacing. Reads simple fonts (/Widths, /FirstChar, /MissingWidth), Type 3
// fonts (scaled by /FontMatrix), Type 0 fonts with an Identity-H or
// Identity-V encoding (/W and /DW, /W2 and /DW2 when vertical) and the 14
// standard fonts without widths (their published metrics).
class FontMetrics {
public:
    struct Shown {
        double displacement = 0; // sum of the glyph widths, in text-space units before the font size
        int glyphs = 0;
        int spaces = 0; // single-byte codes 32, which word spacing applies to
    };

    explicit FontMetrics(QPDFObjectHandle font);

    // Whether the font's widths can be had at all.
    bool known() const { return m_known; }
    bool vertical() const { return m_vertical; }
    // Nothing when the font's widths are unknown.
    std::optional<Shown> measure(const std::string& codes) const;

private:
    void readSimple(QPDFObjectHandle font, bool type3);
    void readComposite(QPDFObjectHandle font);
    std::optional<double> simpleWidth(unsigned char code) const;
    double cidWidth(unsigned cid) const;

    bool m_known = false;
    bool m_vertical = false;
    bool m_composite = false;

    // Simple fonts: widths of the codes 0..255 in text-space units, or the
    // standard font to ask.
    std::vector<std::optional<double>> m_simple;
    std::string m_standardFont;
    std::string m_baseEncoding;             // "/WinAnsiEncoding", "/MacRomanEncoding", or empty for built-in
    std::vector<std::string> m_differences; // glyph names by code, empty where none

    // Type 0 fonts: ranges of CIDs with their widths (horizontal or vertical).
    struct Range {
        unsigned first, last;
        double width;
    };
    std::vector<Range> m_cidWidths;
    double m_defaultCidWidth = 1.0;
};
