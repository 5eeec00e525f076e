#include "standard_font_metrics.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

namespace {

// Which URW file stands in for which standard font; the metrics come from the file.
const std::map<std::string, const char*>& replacements() {
    static const std::map<std::string, const char*> names{
        {"Helvetica", "NimbusSans-Regular"},
        {"Helvetica-Bold", "NimbusSans-Bold"},
        {"Helvetica-Oblique", "NimbusSans-Italic"},
        {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {"Times-Roman", "NimbusRoman-Regular"},
        {"Times-Bold", "NimbusRoman-Bold"},
        {"Times-Italic", "NimbusRoman-Italic"},
        {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
        {"Courier", "NimbusMonoPS-Regular"},
        {"Courier-Bold", "NimbusMonoPS-Bold"},
        {"Courier-Oblique", "NimbusMonoPS-Italic"},
        {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
        {"Symbol", "StandardSymbolsPS"},
        {"ZapfDingbats", "D050000L"},
        // Names older producers write for the same fonts.
        {"Arial", "NimbusSans-Regular"},
        {"Arial,Bold", "NimbusSans-Bold"},
        {"Arial,Italic", "NimbusSans-Italic"},
        {"Arial,BoldItalic", "NimbusSans-BoldItalic"},
        {"TimesNewRoman", "NimbusRoman-Regular"},
        {"TimesNewRoman,Bold", "NimbusRoman-Bold"},
        {"TimesNewRoman,Italic", "NimbusRoman-Italic"},
        {"TimesNewRoman,BoldItalic", "NimbusRoman-BoldItalic"},
        {"CourierNew", "NimbusMonoPS-Regular"},
        {"CourierNew,Bold", "NimbusMonoPS-Bold"},
        {"CourierNew,Italic", "NimbusMonoPS-Italic"},
        {"CourierNew,BoldItalic", "NimbusMonoPS-BoldItalic"},
    };
    return names;
}

// Where the URW fonts live: Debian's package, then Ghostscript's own copy (Homebrew).
const QStringList& fontFolders() {
    static const QStringList folders{
        QStringLiteral("/usr/share/fonts/type1/urw-base35"),
        QStringLiteral("/usr/share/fonts/urw-base35"),
        QStringLiteral("/opt/homebrew/share/ghostscript/Resource/Font"),
        QStringLiteral("/usr/local/share/ghostscript/Resource/Font"),
        QStringLiteral("/usr/share/ghostscript/Resource/Font"),
    };
    return folders;
}

std::string withoutSubsetPrefix(const std::string& name) {
    // "ABCDEF+Helvetica"
    if (name.size() > 7 && name[6] == '+')
        return name.substr(7);
    return name;
}

class Faces {
public:
    ~Faces() {
        for (auto& [name, face] : m_faces)
            if (face)
                FT_Done_Face(face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // The face for a standard font name, or null; call with the lock held.
    FT_Face face(const std::string& baseFont) {
        const auto replacement = replacements().find(withoutSubsetPrefix(baseFont));
        if (replacement == replacements().end())
            return nullptr;
        const std::string file = replacement->second;
        if (const auto found = m_faces.find(file); found != m_faces.end())
            return found->second;
        FT_Face loaded = nullptr;
        if (m_library || FT_Init_FreeType(&m_library) == 0) {
            for (const QString& folder : fontFolders()) {
                const QString base = QDir(folder).filePath(QString::fromStdString(file));
                for (const QString& path : {base + QStringLiteral(".t1"), base}) {
                    if (!QFileInfo(path).isFile())
                        continue;
                    if (FT_New_Face(m_library, QFile::encodeName(path).constData(), 0, &loaded) == 0)
                        break;
                    loaded = nullptr;
                }
                if (loaded)
                    break;
            }
        }
        m_faces.emplace(file, loaded);
        return loaded;
    }

    std::mutex lock;

private:
    FT_Library m_library = nullptr;
    std::map<std::string, FT_Face> m_faces;
};

Faces& faces() {
    static Faces all;
    return all;
}

std::optional<double> advance(FT_Face face, FT_UInt glyph) {
    if (!face || glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return std::nullopt;
    return face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM;
}

std::optional<double> withCharmap(const std::string& baseFont, FT_Encoding encoding, unsigned code) {
    Faces& all = faces();
    std::lock_guard guard(all.lock);
    FT_Face face = all.face(baseFont);
    if (!face)
        return std::nullopt;
    if (FT_Select_Charmap(face, encoding) != 0)
        return std::nullopt;
    return advance(face, FT_Get_Char_Index(face, code));
}

} // namespace

namespace StandardFontMetrics {

bool available(const std::string& baseFont) {
    Faces& all = faces();
    std::lock_guard guard(all.lock);
    return all.face(baseFont) != nullptr;
}

bool symbolic(const std::string& baseFont) {
    const std::string name = withoutSubsetPrefix(baseFont);
    return name == "Symbol" || name == "ZapfDingbats";
}

std::optional<double> widthOfGlyph(const std::string& baseFont, const std::string& glyphName) {
    Faces& all = faces();
    std::lock_guard guard(all.lock);
    FT_Face face = all.face(baseFont);
    if (!face)
        return std::nullopt;
    return advance(face, FT_Get_Name_Index(face, glyphName.c_str()));
}

std::optional<double> widthOfUnicode(const std::string& baseFont, unsigned codePoint) {
    return withCharmap(baseFont, FT_ENCODING_UNICODE, codePoint);
}

std::optional<double> widthOfBuiltInCode(const std::string& baseFont, unsigned char code) {
    if (auto width = withCharmap(baseFont, FT_ENCODING_ADOBE_STANDARD, code))
        return width;
    return withCharmap(baseFont, FT_ENCODING_ADOBE_CUSTOM, code);
}

} // namespace StandardFontMetrics
