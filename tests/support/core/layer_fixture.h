#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// A one-page pattern (5 x 3.5 inches) with layers as pattern makers use them,
// each painting a one-inch square of its own colour on white:
//   "Grid"            grey bar across the top; locked, on by default
//   "Sizes" heading:
//     "Size S"        red square, marked content; on
//       "Seam allowance" cyan square, marked content inside a form XObject
//                     that carries no layer itself; on (a child of Size S)
//     "Size M"        green square, marked content around a clip and a nested
//                     section, with text "SIZEMTEXT" and "SIZEMQUOTE"; off
//     "Size L"        blue square, a form XObject whose own /OC is the layer; off
//   "Notes"           yellow square (marked content, text "NOTESTEXT") and a
//                     magenta square annotation on the layer; off by default
//                     but its own usage says view and print on, and a print
//                     auto-state follows that usage
// Size S, M and L form a radio-button group; an alternative configuration turns
// everything on. The text "ALWAYS" is on no layer.
namespace LayerFixture {

// `pages` copies of that page.
QByteArray makeLayeredPdf(int pages = 1);

struct Region {
    QString layer;
    int red, green, blue;
    QPoint centre;           // in points from the page's top-left corner
    bool annotation = false; // drawn by an annotation, not by the page's content
};
// The squares (and the grid bar) by layer.
QList<Region> regions();

// Text each layer shows (for text extraction checks).
QStringList textsOf(const QString& layer);

inline constexpr double pageWidth = 360, pageHeight = 252;

} // namespace LayerFixture
