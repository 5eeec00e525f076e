/*
 * Builds a new PDF that prints one source page across several sheets, following a TileLayout.
 * buildTiledPdf runs a TiledBuilder inside withPdfErrors. build copies optional content, makes the
 * page into a form XObject and adds two Helvetica fonts, then picks the tiles to print, dropping
 * those with nothing painted when skipEmpty is set. It then adds an optional assembly map followed
 * by one page per tile. SheetContent writes each sheet in readers' coordinates, and addSheet wraps
 * it in a matrix to PDF space with resources naming the form /Fx0 and the fonts /F1 and /F2. These
 * must be set up before any sheet is added.
 */
#include "tiled_document.h"

#include "content_operands.h"
#include "optional_content.h"
#include "page_drawing.h"
#include "painted_extent.h"
#include "pdf_error.h"

#include <algorithm>
#include <cmath>

namespace PdfEngine {
namespace {

using Tiling::millimetres;
using Tiling::TileLayout;

// Length of each arm of the L-shaped cut marks at the corners of a sheet's shown part.
constexpr double cutMarkArm = millimetres(5);
// Half the length of each bar of the alignment crosses drawn in the overlap strips.
constexpr double crossArm = millimetres(2.5);
// Top band of the map sheet, holding its title and caption lines.
constexpr double mapTitleBand = millimetres(14);

// Rough width of Helvetica text: for centring and trimming, not measuring.
double approximateWidth(const QString& text, double size, bool bold) {
    // Per-character width factor times font size: "B3" bold at 10 points is taken as 12.4 points
    // wide.
    return static_cast<double>(text.size()) * size * (bold ? 0.62 : 0.55);
}

QString shortened(const QString& text, int length) {
    // Longer text keeps length - 3 characters plus "...", so the result is exactly `length`
    // characters long.
    return text.size() <= length ? text : text.left(length - 3) + QStringLiteral("...");
}

// Content in readers' coordinates of the sheet as laid out (y down).
class SheetContent {
public:
    void raw(const std::string& text) { m_text += text; }
    void rect(const QRectF& r) {
        // Width and height stay positive because the page matrix added in addSheet flips y.
        m_text += formatPdfNumber(r.x()) + ' ' + formatPdfNumber(r.y()) + ' ' + formatPdfNumber(r.width()) +
                  ' ' + formatPdfNumber(r.height()) + " re\n";
    }
    void line(QPointF from, QPointF to) {
        // Only builds path segments; the caller strokes them together with S.
        m_text += formatPdfNumber(from.x()) + ' ' + formatPdfNumber(from.y()) + " m " +
                  formatPdfNumber(to.x()) + ' ' + formatPdfNumber(to.y()) + " l\n";
    }
    // Baseline at (x, y); the text matrix turns the glyphs upright again.
    void text(const std::string& font, double size, double x, double y, const QString& text) {
        // The page matrix flips y, which would mirror glyphs; the -1 in the text matrix flips them
        // back, with the baseline at (x, y).
        m_text += "BT /" + font + ' ' + formatPdfNumber(size) + " Tf 1 0 0 -1 " + formatPdfNumber(x) + ' ' +
                  formatPdfNumber(y) + " Tm " + pdfLatin1Text(text.toStdU16String()) + " Tj ET\n";
    }
    // The source drawn through `placement`, clipped to `clip`.
    void source(const QRectF& clip, const QPDFMatrix& placement) {
        // Saving the state around the clip keeps it from reaching the marks and labels drawn
        // afterwards.
        m_text += "q\n";
        rect(clip);
        // W n sets the clip without painting it; the form is then drawn through the placement
        // matrix.
        m_text += "W n\n" + pdfMatrixOperands(placement) + " cm\n/Fx0 Do\nQ\n";
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Writes the tiled PDF for one page. It holds references to the layout, settings and caption,
// which must outlive it.
class TiledBuilder {
public:
    TiledBuilder(OpenedPdf& source, int pageIndex, const TileLayout& layout,
                 const Tiling::TileSettings& settings, const TileCaption& caption)
        : m_source(source), m_page(source.page(pageIndex)), m_geometry(PageGeometry::of(m_page)),
          m_layout(layout), m_settings(settings), m_caption(caption), m_target(newEmptyPdf()),
          m_copier(*m_target) {}

    // Called once per builder, since every call adds more pages to the same target.
    TiledPdf build() {
        carryOptionalContent(m_source.qpdf(), m_copier);
        m_form = makePageTemplate(m_page, m_geometry, m_copier);
        m_regular = standardFont(*m_target, "/Helvetica");
        m_bold = standardFont(*m_target, "/Helvetica-Bold");

        TiledPdf result;
        std::optional<PaintedExtent> extent;
        // The painted extent is computed only when empty tiles are to be skipped.
        if (m_settings.skipEmpty)
            extent = PaintedExtent::of(m_page, m_geometry);
        for (int row = 0; row < m_layout.rows(); ++row) {
            for (int column = 0; column < m_layout.columns(); ++column) {
                // The visible source is tested, not the whole tile, so window overflow past the
                // area's edge cannot keep a tile.
                if (extent && !extent->paintsWithin(m_layout.visibleSource(row, column)))
                    ++result.skipped;
                else
                    result.tiles.append(QPoint(column, row));
            }
        }
        // A single-sheet layout gets no map even when one was asked for.
        result.hasMap = m_settings.map && !m_layout.singleSheet();
        // Added before the tiles, so the map is the document's first page.
        if (result.hasMap)
            addSheet(mapSheet(result));
        for (const QPoint& tile : result.tiles)
            addSheet(tileSheet(tile.y(), tile.x()));
        result.bytes = savePdfToBytes(*m_target);
        return result;
    }

private:
    // Source user space to the area's readers' coordinates (y down from the page's top-left).
    QPDFMatrix sourceToArea() const {
        // Applies toDisplayed first, then maps (x, y) to (x, displayedHeight - y), so y runs down
        // from the top-left corner.
        QPDFMatrix m(1, 0, 0, -1, 0, m_geometry.displayedHeight());
        m.concat(m_geometry.toDisplayed());
        return m;
    }

    std::string tileSheet(int row, int column) const {
        SheetContent content;
        const QRectF visible = m_layout.visibleSource(row, column);
        // The shown rectangle is the visible source moved onto the sheet, so clipping to it hides
        // the overflow past the area.
        const QRectF shown(m_layout.sheetPoint(row, column, visible.topLeft()), visible.size());
        // Where the area's origin lands on this sheet; for most tiles it is off the sheet, up and
        // left.
        const QPointF offset = m_layout.sheetPoint(row, column, QPointF(0, 0));
        QPDFMatrix placement(1, 0, 0, 1, offset.x(), offset.y());
        // Source space goes to area coordinates, then is shifted onto this sheet.
        placement.concat(sourceToArea());
        content.source(shown, placement);
        // A single sheet needs no marks, since there is nothing to join.
        if (m_settings.marks && !m_layout.singleSheet())
            marks(content, row, column, shown);
        if (m_layout.hasLabelBand())
            label(content, row, column);
        return content.text();
    }

    void marks(SheetContent& content, int row, int column, const QRectF& shown) const {
        content.raw("q 0 G 0.5 w [] 0 d\n");
        // Arms are capped at half the shown side, so the marks of opposite corners never cross on
        // a narrow edge strip.
        const double armX = std::min(cutMarkArm, shown.width() / 2);
        const double armY = std::min(cutMarkArm, shown.height() / 2);
        const QPointF corners[] = {shown.topLeft(), shown.topRight(), shown.bottomLeft(),
                                   shown.bottomRight()};
        for (const QPointF& corner : corners) {
            // Each arm points from its corner into the shown rectangle.
            const double towardsX = corner.x() == shown.left() ? armX : -armX;
            const double towardsY = corner.y() == shown.top() ? armY : -armY;
            content.line(corner + QPointF(towardsX, 0), corner);
            content.line(corner, corner + QPointF(0, towardsY));
        }
        // S strokes the corner marks at 0.5 before the crosses switch to 0.4.
        content.raw("S\n0.4 w\n");
        const QRectF window = m_layout.window();
        auto cross = [&](QPointF centre) {
            content.line(centre - QPointF(crossArm, 0), centre + QPointF(crossArm, 0));
            content.line(centre - QPointF(0, crossArm), centre + QPointF(0, crossArm));
        };
        // Crosses sit at a quarter and three-quarters of the shown part. Neighbours in the same
        // row or column have the same shown range on that axis, so their crosses line up.
        for (double fraction : {0.25, 0.75}) {
            const double y = shown.top() + shown.height() * fraction;
            const double x = shown.left() + shown.width() * fraction;
            if (m_layout.hasLeft(column))
                cross(QPointF(window.left() + m_layout.overlapX() / 2, y));
            if (m_layout.hasRight(column))
                cross(QPointF(window.right() - m_layout.overlapX() / 2, y));
            if (m_layout.hasAbove(row))
                cross(QPointF(x, window.top() + m_layout.overlapY() / 2));
            if (m_layout.hasBelow(row))
                cross(QPointF(x, window.bottom() - m_layout.overlapY() / 2));
        }
        content.raw("S\nQ\n");
    }

    QString captionLine() const {
        QStringList parts;
        if (!m_caption.documentName.isEmpty())
            parts << shortened(m_caption.documentName, 60);
        parts << QStringLiteral("page %1").arg(m_caption.pageNumber);
        if (m_caption.date.isValid())
            parts << m_caption.date.toString(Qt::ISODate);
        // Parts are joined with middle dots, and an empty document name is left out rather than
        // leaving an empty part.
        return parts.join(QStringLiteral(" \u00b7 "));
    }

    void label(SheetContent& content, int row, int column) const {
        const QRectF printable = m_layout.printable();
        // 4.8 mm below the window puts the baseline inside the 7 mm label band.
        const double baseline = m_layout.window().bottom() + millimetres(4.8);
        const QString name = Tiling::tileName(row, column);
        content.raw("q 0 g\n");
        content.text("F2", 10, printable.left() + millimetres(1), baseline, name);
        // The caption starts 3 mm after the name's estimated width, since nothing measures the
        // actual text.
        const double after =
            printable.left() + millimetres(1) + approximateWidth(name, 10, true) + millimetres(3);
        content.text("F1", 7, after, baseline,
                     captionLine() + QStringLiteral(" \u00b7 %1 of %2 \u00d7 %3")
                                         .arg(name)
                                         .arg(m_layout.columns())
                                         .arg(m_layout.rows()));
        content.raw("Q\n");
    }

    std::string mapSheet(const TiledPdf& result) const {
        SheetContent content;
        const QRectF printable = m_layout.printable();
        // The map gets the printable part minus 2 mm at the sides and bottom and the 14 mm title
        // band at the top.
        const QRectF room =
            printable.adjusted(millimetres(2), mapTitleBand, -millimetres(2), -millimetres(2));
        // One scale for both axes keeps the area's shape. Example: room 500 x 700 and area 2000 x
        // 1000 give min(0.25, 0.7) = 0.25, a 500 x 250 map.
        const double scale =
            std::min(room.width() / m_layout.areaWidth(), room.height() / m_layout.areaHeight());
        const QSizeF size(m_layout.areaWidth() * scale, m_layout.areaHeight() * scale);
        // Centred across the room, top-aligned within it.
        const QPointF origin(room.left() + (room.width() - size.width()) / 2, room.top());
        QPDFMatrix placement(scale, 0, 0, scale, origin.x(), origin.y());
        placement.concat(sourceToArea());
        const QRectF areaOnSheet(origin, size);
        content.source(areaOnSheet, placement);

        content.raw("q 0 g\n");
        content.text("F2", 12, printable.left() + millimetres(2), printable.top() + millimetres(6),
                     QStringLiteral("Assembly map - not to scale"));
        // The count is of the tiles actually printed, so skipped tiles are not counted, while the
        // grid size still shows all columns and rows.
        content.text("F1", 8, printable.left() + millimetres(2), printable.top() + millimetres(11),
                     captionLine() + QStringLiteral(" \u00b7 %1 %2 (%3 \u00d7 %4)")
                                         .arg(result.tiles.size())
                                         .arg(result.tiles.size() == 1 ? QStringLiteral("sheet")
                                                                       : QStringLiteral("sheets"))
                                         .arg(m_layout.columns())
                                         .arg(m_layout.rows()));
        content.raw("Q\n");

        // Turns an area rectangle into map coordinates with the map's scale and origin.
        auto onMap = [&](const QRectF& r) { return QRectF(origin + r.topLeft() * scale, r.size() * scale); };
        content.raw("q 0.1 0.2 0.8 RG 0.6 w\n");
        content.rect(areaOnSheet);
        // The part each sheet adds: from its top-left corner to where the next one starts.
        for (int row = 0; row < m_layout.rows(); ++row) {
            for (int column = 0; column < m_layout.columns(); ++column) {
                // Each cell is one step wide and high from the tile's source corner, clipped to
                // the area.
                const QRectF own(column * m_layout.stepX(), row * m_layout.stepY(), m_layout.stepX(),
                                 m_layout.stepY());
                content.rect(
                    onMap(own.intersected(QRectF(0, 0, m_layout.areaWidth(), m_layout.areaHeight()))));
            }
        }
        // One S strokes the area outline and every cell in the blue colour.
        content.raw("S\nQ\n");
        for (int row = 0; row < m_layout.rows(); ++row) {
            for (int column = 0; column < m_layout.columns(); ++column) {
                const QRectF own =
                    onMap(QRectF(column * m_layout.stepX(), row * m_layout.stepY(), m_layout.stepX(),
                                 m_layout.stepY())
                              .intersected(QRectF(0, 0, m_layout.areaWidth(), m_layout.areaHeight())));
                const QString name = Tiling::tileName(row, column);
                // A third of the cell's smaller side, kept between 4 and 14 points: a 30-point
                // cell gets 10-point names.
                const double textSize = std::clamp(std::min(own.height(), own.width()) / 3, 4.0, 14.0);
                const double width = approximateWidth(name, textSize, true);
                const QPointF centre = own.center();
                // Printed tiles are named in black, skipped ones in grey.
                const bool printed = result.tiles.contains(QPoint(column, row));
                content.raw("q 1 g\n");
                // A white box behind the name keeps the cell lines and the map image from running
                // through it.
                content.rect(QRectF(centre.x() - width / 2 - 1.5, centre.y() - textSize * 0.5, width + 3,
                                    textSize * 1.0));
                content.raw(printed ? "f\n0 g\n" : "f\n0.6 g\n");
                // The baseline 0.36 of the size below the centre roughly centres the capitals
                // vertically.
                content.text("F2", textSize, centre.x() - width / 2, centre.y() + textSize * 0.36, name);
                content.raw("Q\n");
            }
        }
        return content.text();
    }

    // An upright page of the paper; the sheet's content laid out as read.
    void addSheet(const std::string& sheet) {
        // The page is always upright, short side across; landscape is only a turn of the content.
        const double pageWidth = std::min(m_layout.sheetWidth(), m_layout.sheetHeight());
        const double pageHeight = std::max(m_layout.sheetWidth(), m_layout.sheetHeight());
        // Readers' coordinates to PDF space; landscape is read turned a quarter
        // anticlockwise, so its top-left corner is the page's top-right corner.
        const QPDFMatrix toPage = m_layout.landscape() ? QPDFMatrix(0, -1, -1, 0, pageWidth, pageHeight)
                                                       : QPDFMatrix(1, 0, 0, -1, 0, pageHeight);
        // The wrapping q and Q keep the turn from leaking past this sheet's content.
        const std::string content = "q\n" + pdfMatrixOperands(toPage) + " cm\n" + sheet + "Q\n";

        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Fx0", m_form);
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", m_regular);
        fonts.replaceKey("/F2", m_bold);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        resources.replaceKey("/Font", fonts);

        addContentPage(*m_target, pageWidth, pageHeight, 0, resources, content);
    }

    OpenedPdf& m_source;
    QPDFPageObjectHelper m_page;
    PageGeometry m_geometry;
    const TileLayout& m_layout;
    const Tiling::TileSettings& m_settings;
    const TileCaption& m_caption;
    // Declared before m_copier, which is built from *m_target, so it must stay earlier in this
    // list.
    std::unique_ptr<QPDF> m_target;
    ForeignCopier m_copier;
    QPDFObjectHandle m_form, m_regular, m_bold;
};

} // namespace

TiledPdf buildTiledPdf(OpenedPdf& source, int pageIndex, const TileLayout& layout,
                       const Tiling::TileSettings& settings, const TileCaption& caption) {
    // The builder lives only for this call, so its references to the layout, settings and caption
    // stay valid throughout.
    return withPdfErrors([&] {
        TiledBuilder builder(source, pageIndex, layout, settings, caption);
        return builder.build();
    });
}

} // namespace PdfEngine
