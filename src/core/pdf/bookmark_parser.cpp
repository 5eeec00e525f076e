#include "bookmark_parser.h"

#include "pdf_error.h"
#include "utils/diagnostics.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <optional>
#include <set>

namespace PdfEngine {
namespace {

// A destination that is there but cannot be a destination.
struct MalformedDestination {};

// Outlines nested deeper than this are cut off: no reader needs them and the
// recursion must stay bounded on hostile files.
constexpr int maximumDepth = 64;

// Walks the outline dictionaries itself rather than through QPDF's outline
// helper, which follows /First and /Next without remembering where it has been:
// a damaged outline that points back at its own entries makes it build a tree
// that grows without bound. Here every entry is read at most once.
class BookmarkParser {
public:
    explicit BookmarkParser(OpenedPdf& pdf) : m_pdf(pdf) {}

    // The entries of one level: `first` and its /Next siblings.
    QList<BookmarkNodePtr> parse(QPDFObjectHandle first, int depth) {
        QList<BookmarkNodePtr> nodes;
        if (depth > maximumDepth)
            return nodes;
        for (QPDFObjectHandle entry = first; entry.isDictionary() && markVisited(entry);
             entry = entry.getKey("/Next")) {
            const QString title = titleOf(entry);
            std::optional<int> page;
            try {
                page = explicitPage(entry);
                if (!page)
                    page = namedPage(entry);
            } catch (const MalformedDestination&) {
                Diagnostics::write(QStringLiteral("Destination or Named destination invalid for: ") + title);
            } catch (const std::exception&) {
                Diagnostics::write(QStringLiteral("Destination or Named destination invalid for: ") + title);
            }
            QList<BookmarkNodePtr> children = parse(entry.getKey("/First"), depth + 1);
            nodes.append(BookmarkNode::create(title, page, std::move(children)));
        }
        return nodes;
    }

private:
    // False when the entry was read before (a loop in the outline).
    bool markVisited(QPDFObjectHandle entry) {
        if (!entry.isIndirect())
            return true; // a direct dictionary cannot be reached twice
        return m_visited.insert(entry.getObjGen()).second;
    }

    static QString titleOf(QPDFObjectHandle entry) {
        QPDFObjectHandle title = entry.getKey("/Title");
        return title.isString() ? QString::fromStdString(title.getUTF8Value()) : QString();
    }

    // The raw /Dest of the entry, or the /D of its GoTo action.
    static QPDFObjectHandle rawDestination(QPDFObjectHandle dict) {
        QPDFObjectHandle dest = dict.getKey("/Dest");
        if (dest.isNull()) {
            QPDFObjectHandle action = dict.getKey("/A");
            if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                dest = action.getKey("/D");
        }
        return dest;
    }

    std::optional<int> explicitPage(QPDFObjectHandle entry) {
        QPDFObjectHandle dest = rawDestination(entry);
        if (dest.isNull() || dest.isName() || dest.isString())
            return std::nullopt;
        if (!dest.isArray())
            throw MalformedDestination{};
        return pageOfDestination(dest);
    }

    std::optional<int> namedPage(QPDFObjectHandle entry) {
        QPDFObjectHandle dest = rawDestination(entry);
        if (!dest.isName() && !dest.isString())
            return std::nullopt;
        QPDFObjectHandle resolved = lookUpName(dest);
        if (resolved.isNull())
            return std::nullopt;
        // A named value may be the array itself or a dictionary holding it as /D.
        if (resolved.isDictionary())
            resolved = resolved.getKey("/D");
        if (!resolved.isArray())
            throw MalformedDestination{};
        return pageOfDestination(resolved);
    }

    QPDFObjectHandle lookUpName(QPDFObjectHandle name) {
        const std::string key = name.isName() ? name.getName().substr(1) : name.getUTF8Value();
        QPDFObjectHandle root = m_pdf.qpdf().getRoot();
        QPDFObjectHandle tree = root.getKey("/Names");
        if (tree.isDictionary())
            tree = tree.getKey("/Dests");
        if (tree.isDictionary()) {
            QPDFNameTreeObjectHelper names(tree, m_pdf.qpdf(), false);
            QPDFObjectHandle found;
            if (names.findObject(key, found))
                return found;
            if (name.isString() && key != name.getStringValue() &&
                names.findObject(name.getStringValue(), found))
                return found;
        }
        QPDFObjectHandle dests = root.getKey("/Dests");
        if (dests.isDictionary()) {
            QPDFObjectHandle found = dests.getKey("/" + key);
            if (!found.isNull())
                return found;
        }
        return QPDFObjectHandle::newNull();
    }

    int pageOfDestination(QPDFObjectHandle dest) {
        if (dest.getArrayNItems() < 1)
            throw MalformedDestination{};
        QPDFObjectHandle target = dest.getArrayItem(0);
        if (target.isDictionary())
            return m_pdf.pageIndexOf(target) + 1; // -1 outside the page tree gives page 0
        if (target.isInteger()) {
            // Some writers put a 0-based page index where the page belongs.
            const long long index = target.getIntValue();
            return index >= 0 && index < m_pdf.pageCount() ? static_cast<int>(index) + 1 : 0;
        }
        throw MalformedDestination{};
    }

    OpenedPdf& m_pdf;
    std::set<QPDFObjGen> m_visited;
};

} // namespace

QList<BookmarkNodePtr> parseBookmarks(OpenedPdf& pdf) {
    try {
        QPDFObjectHandle outlines = pdf.qpdf().getRoot().getKey("/Outlines");
        if (!outlines.isDictionary())
            return {};
        return BookmarkParser(pdf).parse(outlines.getKey("/First"), 0);
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The outline cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
}

QList<BookmarkNodePtr> readBookmarks(const QString& file) {
    OpenedPdf pdf = OpenedPdf::readFile(file);
    return parseBookmarks(pdf);
}

} // namespace PdfEngine
