#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

// Glyph widths of the 14 standard PDF fonts, which a document may use without
// giving widths. They come from the URW base 35 fonts, which are
// metric-compatible with them, read through FreeType. A code is either a glyph
// name or a Unicode code point.
//
// The fonts are looked for, file by file, in this order:
//   1. "fonts" in the application bundle's Resources (macOS: Contents/Resources/fonts,
//      where the build copies them),
//   2. "fonts" next to the executable,
//   3. the system's: Debian's fonts-urw-base35, then Ghostscript's own copy
//      (Homebrew's and others).
// A file is NAME.t1, NAME (Ghostscript's Resource/Font) or NAME.otf.
namespace StandardFontMetrics {

// The folders searched, in order, for an executable in `applicationDir`.
QStringList fontFolders(const QString& applicationDir);

// The URW file names (without extension) that stand in for the 14 standard fonts.
QStringList fontFileNames();

// A set of the standard fonts read from `folders` (searched in order, per file).
class FontSet {
public:
    explicit FontSet(QStringList folders);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The file that stands in for `baseFont`; empty when it is no standard font or no file is found.
    QString fileOf(const std::string& baseFont) const;
    bool available(const std::string& baseFont);
    std::optional<double> widthOfGlyph(const std::string& baseFont, const std::string& glyphName);
    std::optional<double> widthOfUnicode(const std::string& baseFont, unsigned codePoint);
    std::optional<double> widthOfBuiltInCode(const std::string& baseFont, unsigned char code);

private:
    struct Faces;
    std::unique_ptr<Faces> m_faces;
};

// The application's own set: fontFolders() of the running executable (the
// system folders alone when no application object exists). Thread-safe.
FontSet& shared();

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
