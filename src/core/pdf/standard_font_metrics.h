#pragma once

#include <optional>
#include <string>

// Glyph widths of the 14 standard PDF fonts, which a document may use without
// giving widths. They come from the URW base 35 fonts (Debian's
// fonts-urw-base35), which are metric-compatible with them, read through
// FreeType. A code is either a glyph name or a Unicode code point.
namespace StandardFontMetrics {

// Whether `baseFont` (a /BaseFont without its slash, a subset prefix allowed)
// is one of the 14 standard fonts or a common alias of one, and its file is here.
bool available(const std::string& baseFont);

// Whether the font's built-in encoding is its own (Symbol, ZapfDingbats)
// rather than the standard Latin encoding.
bool symbolic(const std::string& baseFont);

// Widths in thousandths of a text-space unit; nothing when the font or the glyph is missing.
std::optional<double> widthOfGlyph(const std::string& baseFont, const std::string& glyphName);
std::optional<double> widthOfUnicode(const std::string& baseFont, unsigned codePoint);
// The glyph the font's built-in encoding gives `code`.
std::optional<double> widthOfBuiltInCode(const std::string& baseFont, unsigned char code);

} // namespace StandardFontMetrics
