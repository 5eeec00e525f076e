/*
 * Builds test PDFs in memory with QPDF: pages described by PageRecipe, an outline described by
 * OutlineRecipe, a page full of strokes, and page trees with deliberate damage. makePdf creates
 * each page's boxes, rotation, resources and grid content, and adds layers, shared once per
 * document, when a recipe asks for them. After all pages exist, it moves inherited rotation onto
 * the page tree root and hands the ordered page objects to OutlineWriter. OutlineWriter turns each
 * outline entry into one kind of destination and collects named destinations into the catalog.
 * Every builder ends in save, which writes a fixed file ID so the same inputs give the same bytes.
 */
#include "pdf_fixture.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace PdfFixture {
namespace {

// The corners go in as given, with no min/max, so a box with x0 > x1 stays reversed in the written
// array.
QPDFObjectHandle boxArray(const Box& b) {
    return QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(b.x0, b.y0, b.x1, b.y1));
}

// Colour of the cell in column c, row r: distinct for every cell of a page
// up to 24 x 24 inches, never white.
std::string cellColour(int c, int r) {
    // Every component lies between 30 and 229 before scaling; for example, column 1 gives red 30 +
    // 37 = 67.
    const int red = 30 + (c * 37) % 200;
    const int green = 30 + (r * 53) % 200;
    const int blue = 30 + ((c * 7 + r * 11) * 13) % 200;
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // Dividing by 255 gives the 0 to 1 operands that the rg operator expects.
    s << red / 255.0 << ' ' << green / 255.0 << ' ' << blue / 255.0 << " rg\n";
    return s.str();
}

std::string gridContent(const Box& media, const Box& visible) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // Cells start at whole inches of user space so that they cover any box.
    const int c0 = static_cast<int>(std::floor(std::min(media.x0, media.x1) / 72.0));
    const int c1 = static_cast<int>(std::ceil(std::max(media.x0, media.x1) / 72.0));
    const int r0 = static_cast<int>(std::floor(std::min(media.y0, media.y1) / 72.0));
    const int r1 = static_cast<int>(std::ceil(std::max(media.y0, media.y1) / 72.0));
    for (int c = c0; c < c1; ++c)
        for (int r = r0; r < r1; ++r) {
            // Colours are chosen by the index relative to c0 and r0, while the cell itself is
            // placed at the absolute user-space inch c*72, r*72.
            s << cellColour(c - c0, r - r0) << c * 72 << ' ' << r * 72 << " 72 72 re f\n";
            // A lighter quarter in each cell's lower-left corner, so that edges
            // lie inside cells too.
            s << "1 1 1 rg " << c * 72 << ' ' << r * 72 << " 18 18 re f\n";
        }
    // The visible box is normalized here, so the corner marks land correctly even when a recipe
    // gives its corners reversed.
    const double x0 = std::min(visible.x0, visible.x1), x1 = std::max(visible.x0, visible.x1);
    const double y0 = std::min(visible.y0, visible.y1), y1 = std::max(visible.y0, visible.y1);
    // Each 36 pt corner square sits inside the box: the top-left one starts at (x0, y1 - 36) and
    // so touches both the left and the top edge.
    s << "1 0 0 rg " << x0 << ' ' << y1 - 36 << " 36 36 re f\n";
    s << "0 0.8 0 rg " << x1 - 36 << ' ' << y1 - 36 << " 36 36 re f\n";
    s << "0 0 1 rg " << x0 << ' ' << y0 << " 36 36 re f\n";
    s << "1 0 1 rg " << x1 - 36 << ' ' << y0 << " 36 36 re f\n";
    // A mark drawn from the page's resources: lost resources show.
    s << "q 1 0 0 1 " << x0 + 72 << ' ' << y1 - 108 << " cm /Mark Do Q\n";
    return s.str();
}

// Writes an outline into the catalog from a tree of OutlineRecipe, resolving page indices against
// the page objects that makePdf created, in the same order.
class OutlineWriter {
public:
    // The writer keeps references to the document and to the caller's page vector, so it must not
    // outlive either; makePdf uses it as a temporary.
    OutlineWriter(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages) : m_pdf(pdf), m_pages(pages) {
        m_treeNames = QPDFObjectHandle::newArray();
        m_dests = QPDFObjectHandle::newDictionary();
    }

    void write(const QList<OutlineRecipe>& outline) {
        // An empty outline leaves the catalog untouched: no /Outlines, /Dests or /Names is added.
        if (outline.isEmpty())
            return;
        QPDFObjectHandle root = m_pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        // linkChildren fills m_dests and m_treeEntries as it goes, so it must run before either is
        // copied into the catalog below.
        linkChildren(root, outline);
        QPDFObjectHandle catalog = m_pdf.getRoot();
        catalog.replaceKey("/Outlines", root);
        // /Dests is set for every non-empty outline, even when no entry used it and the dictionary
        // is empty.
        catalog.replaceKey("/Dests", m_dests);
        // Name trees need their keys sorted.
        QPDFObjectHandle sorted = QPDFObjectHandle::newArray();
        // std::map iterates its keys in byte order, which gives the order a name tree needs; for
        // example, dest1, dest10 and dest2 come out in that order.
        for (const auto& [key, value] : m_treeEntries) {
            sorted.appendItem(QPDFObjectHandle::newString(key));
            sorted.appendItem(value);
        }
        QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
        tree.replaceKey("/Names", sorted);
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        names.replaceKey("/Dests", m_pdf.makeIndirectObject(tree));
        catalog.replaceKey("/Names", names);
    }

private:
    // Expects a non-empty list, because front() and back() are read below; write and the recursive
    // call both skip empty lists before calling.
    void linkChildren(QPDFObjectHandle parent, const QList<OutlineRecipe>& entries) {
        std::vector<QPDFObjectHandle> items;
        for (const OutlineRecipe& entry : entries) {
            QPDFObjectHandle item = m_pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title.toStdString()));
            item.replaceKey("/Parent", parent);
            // The destination is set before the recursion, so names are numbered in pre-order: a
            // parent gets dest1 and its first child dest2.
            setDestination(item, entry);
            if (!entry.children.isEmpty())
                linkChildren(item, entry.children);
            items.push_back(item);
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                items[i].replaceKey("/Prev", items[i - 1]);
            if (i + 1 < items.size())
                items[i].replaceKey("/Next", items[i + 1]);
        }
        parent.replaceKey("/First", items.front());
        parent.replaceKey("/Last", items.back());
        // /Count is the number of direct children only, whatever the children themselves contain.
        parent.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    }

    // /XYZ with three nulls keeps the viewer's current position and zoom; m_pages.at throws
    // std::out_of_range when the recipe's pageIndex is outside the document.
    QPDFObjectHandle pageDest(int index) {
        QPDFObjectHandle dest = QPDFObjectHandle::newArray();
        dest.appendItem(m_pages.at(static_cast<size_t>(index)));
        dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
        dest.appendItem(QPDFObjectHandle::newNull());
        dest.appendItem(QPDFObjectHandle::newNull());
        dest.appendItem(QPDFObjectHandle::newNull());
        return dest;
    }

    void setDestination(QPDFObjectHandle item, const OutlineRecipe& entry) {
        // The counter advances for every entry, including None and NamedMissing, so each name
        // within one writer is unique even if it is never used.
        const std::string name = "dest" + std::to_string(++m_nameCounter);
        switch (entry.destination) {
        case Destination::None:
            break;
        case Destination::Explicit:
            item.replaceKey("/Dest", pageDest(entry.pageIndex));
            break;
        case Destination::GoToAction: {
            QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
            action.replaceKey("/D", pageDest(entry.pageIndex));
            item.replaceKey("/A", action);
            break;
        }
        case Destination::NamedInDests:
            // The destination is keyed by a name object in the catalog's /Dests dictionary, and
            // the entry refers to it with the same name.
            m_dests.replaceKey("/" + name, pageDest(entry.pageIndex));
            item.replaceKey("/Dest", QPDFObjectHandle::newName("/" + name));
            break;
        case Destination::NamedInTree:
            // A later entry with the same key would replace this one, but unique names rule that
            // out.
            m_treeEntries[name] = pageDest(entry.pageIndex);
            item.replaceKey("/Dest", QPDFObjectHandle::newString(name));
            break;
        case Destination::NamedWrapped: {
            QPDFObjectHandle wrapper = QPDFObjectHandle::newDictionary();
            wrapper.replaceKey("/D", pageDest(entry.pageIndex));
            m_treeEntries[name] = wrapper;
            item.replaceKey("/Dest", QPDFObjectHandle::newString(name));
            break;
        }
        case Destination::StringInDests:
            m_dests.replaceKey("/" + name, pageDest(entry.pageIndex));
            // The entry is stored under a name in /Dests but referred to with a string, so only a
            // reader that also looks up strings in /Dests resolves it.
            item.replaceKey("/Dest", QPDFObjectHandle::newString(name));
            break;
        case Destination::NamedMissing:
            // The "missing-" prefix keeps this string from matching any name stored in /Dests or
            // in the tree.
            item.replaceKey("/Dest", QPDFObjectHandle::newString("missing-" + name));
            break;
        case Destination::PageIndex: {
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            // The first element is an integer page number rather than a page reference.
            dest.appendItem(QPDFObjectHandle::newInteger(entry.pageIndex));
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
            break;
        }
        case Destination::OutsideDocument: {
            QPDFObjectHandle stray = QPDFObjectHandle::newDictionary();
            stray.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            stray.replaceKey("/MediaBox", boxArray(Box{0, 0, 612, 792}));
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            // The stray page becomes an indirect object in the file but is never added to the page
            // tree.
            dest.appendItem(m_pdf.makeIndirectObject(stray));
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
            break;
        }
        case Destination::Broken:
            item.replaceKey("/Dest", QPDFObjectHandle::newInteger(42));
            break;
        case Destination::BrokenArray: {
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
            break;
        }
        }
    }

    QPDF& m_pdf;
    // A reference to makePdf's vector, in the order the pages were added, which is what makes
    // pageIndex match page order.
    const std::vector<QPDFObjectHandle>& m_pages;
    QPDFObjectHandle m_treeNames;
    QPDFObjectHandle m_dests;
    // Collected here rather than in a QPDF array, so that write can emit them sorted by key.
    std::map<std::string, QPDFObjectHandle> m_treeEntries;
    int m_nameCounter = 0;
};

// Resources with the form /Mark: a yellow square with a black corner, 36 points.
QPDFObjectHandle markResources(QPDF& pdf) {
    // The black part is a 12 pt square at (0, 24), which puts it in the form's top-left corner, so
    // a mirrored or turned mark shows up. Each call creates a new stream and resources, so every
    // page that calls it gets its own copy.
    QPDFObjectHandle mark = pdf.newStream("1 1 0 rg 0 0 36 36 re f 0 0 0 rg 0 24 12 12 re f\n");
    QPDFObjectHandle dict = mark.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, 36, 36)));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Mark", mark);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    return resources;
}

// The document's layers: "Guides" and "Size B" off, "Size A" on; Size A and
// Size B form a radio-button group, listed under a "Sizes" heading.
struct Layers {
    QPDFObjectHandle guides, sizeA, sizeB;
};

// The group is made indirect so that the configuration, the /OCGs list, the marked-content
// properties and the form's /OC all refer to one object.
QPDFObjectHandle layerGroup(QPDF& pdf, const char* name) {
    QPDFObjectHandle group = QPDFObjectHandle::newDictionary();
    group.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
    group.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(name));
    return pdf.makeIndirectObject(group);
}

Layers addLayers(QPDF& pdf) {
    const Layers layers{layerGroup(pdf, "Guides"), layerGroup(pdf, "Size A"), layerGroup(pdf, "Size B")};
    auto list = [](std::initializer_list<QPDFObjectHandle> items) {
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (const QPDFObjectHandle& item : items)
            array.appendItem(item);
        return array;
    };
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    config.replaceKey("/Name", QPDFObjectHandle::newUnicodeString("Pattern"));
    // /ON and /OFF set each group's default visibility under this configuration.
    config.replaceKey("/ON", list({layers.sizeA}));
    config.replaceKey("/OFF", list({layers.guides, layers.sizeB}));
    // The string at the head of the nested array is the label that the viewer shows above Size A
    // and Size B.
    config.replaceKey("/Order", list({layers.guides, list({QPDFObjectHandle::newUnicodeString("Sizes"),
                                                           layers.sizeA, layers.sizeB})}));
    // Groups in a radio-button set are exclusive: turning Size B on turns Size A off.
    config.replaceKey("/RBGroups", list({list({layers.sizeA, layers.sizeB})}));
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", list({layers.guides, layers.sizeA, layers.sizeB}));
    properties.replaceKey("/D", config);
    pdf.getRoot().replaceKey("/OCProperties", properties);
    return layers;
}

// Content and resources that draw the three layers below the visible box's top-left corner.
std::string layerContent(const Box& visible) {
    // Only the left and top edges are used, so the layers keep their place below the top-left
    // corner whatever the box's size.
    const double x0 = std::min(visible.x0, visible.x1), y1 = std::max(visible.y0, visible.y1);
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // /MC0 and /MC1 are looked up in the page's /Properties, which addLayerResources maps to
    // Guides and Size A. Here the Guides bar spans 144 by 72 pt, with its top edge at y1 - 144.
    s << "/OC /MC0 BDC 0 0 0 rg " << x0 + 36 << ' ' << y1 - 216 << " 144 72 re f EMC\n";
    s << "/OC /MC1 BDC 0 0 0.6 rg " << x0 + 36 << ' ' << y1 - 324 << " 72 72 re f EMC\n";
    // This form is hidden through the /OC on its own dictionary, not through marked content, so a
    // reader must check both routes.
    s << "q 1 0 0 1 " << x0 + 216 << ' ' << y1 - 216 << " cm /SizeB Do Q\n";
    return s.str();
}

// Requires resources to already hold an /XObject dictionary, which markResources supplies; makePdf
// calls this only for pages with their own resources.
void addLayerResources(QPDF& pdf, QPDFObjectHandle resources, const Layers& layers) {
    QPDFObjectHandle form = pdf.newStream("0 0 0 rg 0 0 72 72 re f\n");
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, 72, 72)));
    dict.replaceKey("/OC", layers.sizeB);
    // /SizeB is added next to /Mark, so the grid's mark still resolves.
    resources.getKey("/XObject").replaceKey("/SizeB", form);
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/MC0", layers.guides);
    properties.replaceKey("/MC1", layers.sizeA);
    resources.replaceKey("/Properties", properties);
}

// A static ID makes the file identifier fixed, so repeated builds of the same recipe give
// byte-identical output.
QByteArray save(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

PageRecipe PageRecipe::sized(double width, double height, int rotate) {
    PageRecipe entry;
    entry.mediaBox = Box{0, 0, width, height};
    entry.rotate = rotate;
    return entry;
}

QByteArray makePdf(const QList<PageRecipe>& pages, const QList<OutlineRecipe>& outline) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    std::vector<QPDFObjectHandle> pageObjects;
    // Created lazily and shared, so a document with several layered pages still has one set of
    // groups and one /OCProperties.
    std::optional<Layers> layers;
    for (const PageRecipe& entry : pages) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", boxArray(entry.mediaBox));
        if (entry.cropBox)
            page.replaceKey("/CropBox", boxArray(*entry.cropBox));
        if (entry.trimBox)
            page.replaceKey("/TrimBox", boxArray(*entry.trimBox));
        // A page with inheritRotate never gets its own /Rotate; its rotation goes onto the page
        // tree root further down.
        if (entry.rotate != 0 && !entry.inheritRotate)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(entry.rotate));
        if (entry.userUnit)
            page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(*entry.userUnit, 3));
        // Such a page has no /Resources, so its /Mark is found only through the root node's
        // inherited resources.
        if (!entry.inheritRotate)
            page.replaceKey("/Resources", markResources(pdf));
        // The grid covers the whole media box, while the corner marks and the mark follow the crop
        // box, or the media box when there is none.
        std::string content = gridContent(entry.mediaBox, entry.cropBox.value_or(entry.mediaBox));
        // Layers are skipped for inheritRotate pages, which have no resources dictionary to
        // extend.
        if (entry.layers && !entry.inheritRotate) {
            if (!layers)
                layers = addLayers(pdf);
            addLayerResources(pdf, page.getKey("/Resources"), *layers);
            content += layerContent(entry.cropBox.value_or(entry.mediaBox));
        }
        if (entry.splitContent) {
            // Split between two lines, so that each part is whole operators.
            const size_t middle = content.find('\n', content.size() / 2) + 1;
            QPDFObjectHandle parts = QPDFObjectHandle::newArray();
            parts.appendItem(pdf.newStream(content.substr(0, middle)));
            parts.appendItem(pdf.newStream(content.substr(middle)));
            page.replaceKey("/Contents", parts);
        } else {
            page.replaceKey("/Contents", pdf.newStream(content));
        }
        QPDFObjectHandle indirect = pdf.makeIndirectObject(page);
        helper.addPage(QPDFPageObjectHelper(indirect), false);
        pageObjects.push_back(indirect);
    }
    // Inherited rotation: the page tree node declares it, the page does not.
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].inheritRotate) {
            QPDFObjectHandle pagesNode = pdf.getRoot().getKey("/Pages");
            pagesNode.replaceKey("/Rotate", QPDFObjectHandle::newInteger(pages[i].rotate));
            pagesNode.replaceKey("/Resources", markResources(pdf));
        }
    // Runs after every page exists, because destinations index into pageObjects.
    OutlineWriter(pdf, pageObjects).write(outline);
    return save(pdf);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Succeeds only when the file opens and every byte is written; QFile closes the file when it
    // goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray makeHeavyPage(double width, double height, int pathCount) {
    QPDF pdf;
    pdf.emptyPDF();
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // Both boxes are the full page, so the corner marks sit at the page corners; the strokes that
    // follow are black, 0.2 pt wide.
    s << gridContent(Box{0, 0, width, height}, Box{0, 0, width, height}) << "0 0 0 RG 0.2 w\n";
    // A fixed-seed linear congruential generator with unsigned arithmetic wrapping modulo 2^32, so
    // every call with the same arguments draws the same strokes.
    unsigned state = 12345;
    auto next = [&state](double range) {
        state = state * 1103515245u + 12345u;
        // The low 8 bits are dropped, and the remainder modulo 100000 is scaled into the range
        // from 0 up to but not including range; with range 612, a remainder of 50000 gives 306.
        return (state >> 8) % 100000 / 100000.0 * range;
    };
    for (int i = 0; i < pathCount; ++i)
        s << next(width) << ' ' << next(height) << " m " << next(width) << ' ' << next(height) << " l S\n";
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", boxArray(Box{0, 0, width, height}));
    // The grid draws /Mark, so the page needs the mark resources even though nothing else uses
    // them.
    page.replaceKey("/Resources", markResources(pdf));
    page.replaceKey("/Contents", pdf.newStream(s.str()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    return save(pdf);
}

} // namespace PdfFixture

namespace PdfFixture {

QByteArray makeDamagedPageTree(TreeDamage damage) {
    QPDF pdf;
    pdf.emptyPDF();
    // The root /Pages node from emptyPDF becomes the parent whose /Kids and /Count are rebuilt
    // below.
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    std::vector<QPDFObjectHandle> pages;
    for (int i = 0; i < 5; ++i) {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        // A bar whose place tells the page, and as many squares as its number.
        s << "0 0 0 rg " << 60 + 90 * i << " 300 60 300 re f\n";
        for (int k = 0; k <= i; ++k)
            s << 60 + 80 * k << " 120 50 50 re f\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", boxArray(Box{0, 0, 612, 792}));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", pdf.newStream(s.str()));
        page.replaceKey("/Parent", root);
        pages.push_back(pdf.makeIndirectObject(page));
    }
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    // Five stays the count unless a case below lists an extra kid.
    long long count = 5;
    switch (damage) {
    case TreeDamage::MissingKid: {
        // The third kid refers to an object the file does not hold.
        QPDFObjectHandle missing = pdf.makeIndirectObject(QPDFObjectHandle::newNull());
        for (int i = 0; i < 5; ++i) {
            if (i == 2)
                kids.appendItem(missing);
            kids.appendItem(pages[i]);
        }
        // /Count matches the six entries of /Kids, including the null one.
        count = 6;
        break;
    }
    case TreeDamage::RepeatedKid:
        for (int i = 0; i < 5; ++i) {
            kids.appendItem(pages[i]);
            if (i == 1)
                kids.appendItem(pages[i]);
        }
        // Six counts page 2 twice, as /Kids lists it.
        count = 6;
        break;
    case TreeDamage::CyclicKid: {
        // Page 3 sits in a node that also lists the root again.
        QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        node.replaceKey("/Parent", root);
        QPDFObjectHandle nodeKids = QPDFObjectHandle::newArray();
        nodeKids.appendItem(pages[2]);
        nodeKids.appendItem(root);
        node.replaceKey("/Kids", nodeKids);
        // The node counts only page 3; the root's /Count stays at 5.
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
        // Page 3's /Parent is moved to the inner node, so its parent chain leads back to the root
        // through that node.
        pages[2].replaceKey("/Parent", node);
        for (int i = 0; i < 5; ++i)
            kids.appendItem(i == 2 ? node : pages[i]);
        break;
    }
    }
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    return save(pdf);
}

} // namespace PdfFixture
