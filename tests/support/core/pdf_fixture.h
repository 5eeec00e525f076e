#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// PDFs for the PDF engine's tests, written with QPDF. Every page is painted,
// over its whole media box, with a grid of one-inch cells, each in a colour of
// its own, so that any shift, turn or mirror of the content changes pixels; the
// corners of the visible box carry half-inch marks: red top-left, green
// top-right, blue bottom-left, magenta bottom-right (in the page's own space).
namespace PdfFixture {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageRecipe {
    Box mediaBox{0, 0, 612, 792};
    std::optional<Box> cropBox;
    std::optional<Box> trimBox;
    int rotate = 0;
    // Declares the rotation and the resources on the page tree node instead of the page.
    bool inheritRotate = false;
    // The content in two streams (an array), as many writers store it.
    bool splitContent = false;
    // Layers (optional content) in the top-left 5 x 5 inches of the visible
    // box, as pattern makers use them: "Guides", black marked content
    // (/OC /MC0 BDC ... EMC), and "Size B", a black form XObject with /OC, both
    // off by default; "Size A", a blue square in marked content, on. Not with
    // inheritRotate.
    bool layers = false;
    // /UserUnit on the page: every length of its user space (boxes and content) is that many points.
    std::optional<double> userUnit;

    static PageRecipe sized(double width, double height, int rotate = 0);
};

// How an outline entry points to its page.
enum class Destination {
    None,            // no destination at all
    Explicit,        // /Dest [page /XYZ ...]
    GoToAction,      // /A << /S /GoTo /D [page ...] >>
    NamedInDests,    // /Dest /name, resolved by the catalog's /Dests dictionary
    NamedInTree,     // /Dest (name), resolved by the /Names /Dests tree
    NamedWrapped,    // (name) in the tree whose value is << /D [page ...] >>
    StringInDests,   // /Dest (name) found only in the catalog's /Dests dictionary
    NamedMissing,    // /Dest (name) that no dictionary or tree defines
    PageIndex,       // /Dest [index /Fit], a 0-based page number
    OutsideDocument, // a page dictionary that is not in the page tree
    Broken,          // /Dest 42: not a destination
    BrokenArray,     // /Dest [/Fit]: no page
};

struct OutlineRecipe {
    QString title;
    Destination destination = Destination::None;
    int pageIndex = 0; // 0-based target page
    QList<OutlineRecipe> children;
};

// A document of those pages with that outline.
QByteArray makePdf(const QList<PageRecipe>& pages, const QList<OutlineRecipe>& outline = {});
// Writes the bytes; returns false when the file cannot be written.
bool writeFile(const QString& path, const QByteArray& bytes);

// A one-page document: the grid and `pathCount` random strokes (heavy vector content).
QByteArray makeHeavyPage(double width, double height, int pathCount);

// Page trees that readers take apart differently.
enum class TreeDamage {
    MissingKid,  // a kid that refers to no object (null)
    RepeatedKid, // the second page listed twice
    CyclicKid,   // the third page in a node that lists the root again
};
// Five Letter pages, each with black marks of its own, under a root with that damage.
QByteArray makeDamagedPageTree(TreeDamage damage);

} // namespace PdfFixture
