/*
 * Gives advance widths, in thousandths of an em, for the standard PDF fonts and common alias
 * names, measured with FreeType from replacement font files found on disk. A base font name, with
 * any subset prefix removed, maps to a file name. FontSet searches its folders for that file,
 * opens each file at most once and caches the face, caching a failure as null. One process-wide
 * FontSet, created on first use, serves the free functions, and a mutex serialises every face
 * lookup and glyph query on it.
 */
#include "standard_font_metrics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

namespace StandardFontMetrics {
namespace {

// Which URW file stands in for which standard font; the metrics come from the file.
const std::map<std::string, const char*>& replacements() {
    // Keys are matched exactly after the subset prefix is removed: matching is case-sensitive, and
    // any other spelling gets no metrics. Several names share one file.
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

std::string withoutSubsetPrefix(const std::string& name) {
    // "ABCDEF+Helvetica"
    if (name.size() > 7 && name[6] == '+')
        return name.substr(7);
    return name;
}

const char* fileNameOf(const std::string& baseFont) {
    const auto replacement = replacements().find(withoutSubsetPrefix(baseFont));
    return replacement == replacements().end() ? nullptr : replacement->second;
}

std::optional<double> advance(FT_Face face, FT_UInt glyph) {
    // Glyph 0 is the missing glyph, so an unmapped character gets no width rather than that
    // glyph's width. FT_LOAD_NO_SCALE keeps metrics in font units: 556 units in a 1000-unit em
    // give 556, and 1112 units in a 2048-unit em give about 543.
    if (!face || glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return std::nullopt;
    return face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM;
}

} // namespace

QStringList fontFolders(const QString& applicationDir) {
    // Folders in search order: beside the executable first, when its folder is known, then the
    // system locations.
    QStringList folders;
    if (!applicationDir.isEmpty()) {
        const QDir here(applicationDir);
        // Contents/MacOS/<executable> in a bundle: its resources are beside.
        folders << QDir::cleanPath(here.filePath(QStringLiteral("../Resources/fonts")))
                << here.filePath(QStringLiteral("fonts"));
    }
    folders << QStringLiteral("/usr/share/fonts/type1/urw-base35")
            << QStringLiteral("/usr/share/fonts/urw-base35")
            << QStringLiteral("/opt/homebrew/share/ghostscript/Resource/Font")
            << QStringLiteral("/usr/local/share/ghostscript/Resource/Font")
            << QStringLiteral("/usr/share/ghostscript/Resource/Font");
    return folders;
}

QStringList fontFileNames() {
    QStringList names;
    // Map order is alphabetical by standard name, so each file is listed once, at its first name.
    for (const auto& [standard, file] : replacements())
        if (!names.contains(QLatin1String(file)))
            names << QLatin1String(file);
    return names;
}

struct FontSet::Faces {
    ~Faces() {
        // Entries are null for files that were not found or could not be opened.
        for (auto& [name, face] : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    QString find(const char* fileName) const {
        for (const QString& folder : folders) {
            const QString base = QDir(folder).filePath(QString::fromLatin1(fileName));
            // Within a folder, tries ".t1", then the bare name, then ".otf". The first folder that
            // holds any of them wins.
            for (const QString& path : {base + QStringLiteral(".t1"), base, base + QStringLiteral(".otf")})
                if (QFileInfo(path).isFile())
                    return path;
        }
        return {};
    }

    // The face for a standard font name, or null; call with the lock held.
    FT_Face face(const std::string& baseFont) {
        const char* fileName = fileNameOf(baseFont);
        if (!fileName)
            return nullptr;
        // A cached null entry means the file was already looked for and failed, so the search is
        // not repeated.
        if (const auto found = faces.find(fileName); found != faces.end())
            return found->second;
        FT_Face loaded = nullptr;
        const QString path = find(fileName);
        // FreeType is started only once a file is found. If it cannot start, or the face does not
        // open, null is cached.
        if (!path.isEmpty() && (library || FT_Init_FreeType(&library) == 0) &&
            FT_New_Face(library, QFile::encodeName(path).constData(), 0, &loaded) != 0)
            loaded = nullptr;
        // Keyed by file name, so aliases of one font share one face.
        faces.emplace(fileName, loaded);
        return loaded;
    }

    std::optional<double> withCharmap(const std::string& baseFont, FT_Encoding encoding, unsigned code) {
        // The lock also covers the charmap choice, which is state of the shared face that another
        // caller could change between selection and lookup.
        std::lock_guard guard(lock);
        FT_Face found = face(baseFont);
        if (!found || FT_Select_Charmap(found, encoding) != 0)
            return std::nullopt;
        return advance(found, FT_Get_Char_Index(found, code));
    }

    QStringList folders;
    std::mutex lock;
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces;
};

FontSet::FontSet(QStringList folders) : m_faces(std::make_unique<Faces>()) {
    m_faces->folders = std::move(folders);
}

FontSet::~FontSet() = default;

QString FontSet::fileOf(const std::string& baseFont) const {
    const char* fileName = fileNameOf(baseFont);
    return fileName ? m_faces->find(fileName) : QString();
}

bool FontSet::available(const std::string& baseFont) {
    std::lock_guard guard(m_faces->lock);
    return m_faces->face(baseFont) != nullptr;
}

std::optional<double> FontSet::widthOfGlyph(const std::string& baseFont, const std::string& glyphName) {
    std::lock_guard guard(m_faces->lock);
    FT_Face face = m_faces->face(baseFont);
    if (!face)
        return std::nullopt;
    // A glyph name the font lacks gives index 0, and so no width.
    return advance(face, FT_Get_Name_Index(face, glyphName.c_str()));
}

std::optional<double> FontSet::widthOfUnicode(const std::string& baseFont, unsigned codePoint) {
    return m_faces->withCharmap(baseFont, FT_ENCODING_UNICODE, codePoint);
}

std::optional<double> FontSet::widthOfBuiltInCode(const std::string& baseFont, unsigned char code) {
    // Falls back to the font's custom encoding when it has no Adobe standard charmap or that
    // charmap lacks the code.
    if (auto width = m_faces->withCharmap(baseFont, FT_ENCODING_ADOBE_STANDARD, code))
        return width;
    return m_faces->withCharmap(baseFont, FT_ENCODING_ADOBE_CUSTOM, code);
}

FontSet& shared() {
    // The executable's folder is known only once the application object exists.
    static FontSet fonts(
        fontFolders(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()));
    return fonts;
}

bool available(const std::string& baseFont) {
    return shared().available(baseFont);
}

bool symbolic(const std::string& baseFont) {
    const std::string name = withoutSubsetPrefix(baseFont);
    // Decided by name alone, after the prefix is removed: no alias is symbolic.
    return name == "Symbol" || name == "ZapfDingbats";
}

std::optional<double> widthOfGlyph(const std::string& baseFont, const std::string& glyphName) {
    return shared().widthOfGlyph(baseFont, glyphName);
}

std::optional<double> widthOfUnicode(const std::string& baseFont, unsigned codePoint) {
    return shared().widthOfUnicode(baseFont, codePoint);
}

std::optional<double> widthOfBuiltInCode(const std::string& baseFont, unsigned char code) {
    return shared().widthOfBuiltInCode(baseFont, code);
}

} // namespace StandardFontMetrics
