#pragma once

#include "opened_pdf.h"
#include "tile_layout.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>

namespace PdfEngine {

// What the label band and the assembly map name.
struct TileCaption {
    QString documentName;
    int pageNumber = 1; // 1-based
    QDate date;
};

struct TiledPdf {
    QByteArray bytes;
    // The tiles printed, in sheet order (x = column, y = row), after the map
    // sheet when there is one.
    QList<QPoint> tiles;
    bool hasMap = false;
    int skipped = 0; // tiles left out because nothing is on them

    int sheetCount() const { return static_cast<int>(tiles.size()) + (hasMap ? 1 : 0); }
};

// The area of `layout` (from the top-left corner of page `pageIndex` as
// displayed) printed at 100 % over the layout's sheets, row by row: each sheet
// an upright page of the paper (content turned for landscape) showing its part
// of the area clipped to the window. Every sheet draws the same form XObject of
// the page, so the file grows little per sheet. With the settings' marks (and
// more than one sheet): corner cut marks and alignment crosses in the overlaps;
// labels: the tile's name, document, page and date in the label band; map: a
// first sheet with the whole area shrunk, the grid and the names, "not to
// scale"; skipEmpty: tiles on which the page paints nothing are left out.
TiledPdf buildTiledPdf(OpenedPdf& source, int pageIndex, const Tiling::TileLayout& layout,
                       const Tiling::TileSettings& settings, const TileCaption& caption);

} // namespace PdfEngine
