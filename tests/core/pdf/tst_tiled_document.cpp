// The document printed across several sheets, judged by rendering it: every
// marker of an A0 grid where the geometry puts it, overlaps that match pixel for
// pixel, nothing outside the window but labels, one shared form, marks and
// skipped sheets.
#include "l_mark_measure.h"
#include "l_mark_pdf.h"
#include "mark_pdf.h"
#include "pdf/crop_and_place.h"
#include "pdf/opened_pdf.h"
#include "pdf/tiled_document.h"
#include "pdf_fixture.h"
#include "pdf_fixture_render.h"
#include "pdf_text.h"

#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <map>
#include <set>

using namespace Tiling;

namespace {

// At 300 dpi a point is 300/72 ≈ 4.17 px, so one 6 pt layout step is exactly 25 px.
constexpr int dpi = 300;
constexpr double pxPerPt = dpi / 72.0;
constexpr double cellMm = 10;
// A 4 mm marker in a 10 mm cell leaves 3 mm of margin on each side.
constexpr double markerMm = 4;
constexpr int cellsAcross = 84; // whole 10 mm cells of 841 mm
constexpr int cellsDown = 118;  // of 1189 mm

QString decimal(double value) {
    // Fixed six-decimal notation never uses an exponent, which PDF content-stream numbers do not
    // allow.
    return QString::number(value, 'f', 6);
}

// The marker colour of cell (i, j): unique, channels two apart between neighbours.
std::array<int, 3> markerColour(int i, int j) {
    // Red runs from 2 to 168 (i ≤ 83) and green from 2 to 236 (j ≤ 117), so every marker stays
    // below the 250 taken as white. The step of 2 keeps neighbours apart under checkMarkers' ±1
    // tolerance.
    return {2 * (i + 1), 2 * (j + 1), 200};
}

// An A0 page with a 10 mm grid and, centred in each whole cell, a 4 mm square
// in a colour of its own.
QByteArray makeA0Grid() {
    const double width = millimetres(841), height = millimetres(1189);
    // Grey stroke at 0.55 with a 0.3 pt line width; all grid lines are collected into one path and
    // stroked once.
    std::string content = "0.55 G 0.3 w\n";
    // i runs 0..84, which gives lines at 0–840 mm; the last 1 mm strip has no closing line.
    for (int i = 0; i * cellMm <= 841; ++i) {
        const QString x = decimal(millimetres(i * cellMm));
        content += (x + " 0 m " + x + ' ' + decimal(height) + " l\n").toStdString();
    }
    for (int j = 0; j * cellMm <= 1189; ++j) {
        // PDF y grows upward, so a line j cells from the top sits at height − j·10 mm.
        const QString y = decimal(height - millimetres(j * cellMm));
        content += ("0 " + y + " m " + decimal(width) + ' ' + y + " l\n").toStdString();
    }
    content += "S\n";
    const double side = millimetres(markerMm);
    for (int j = 0; j < cellsDown; ++j) {
        for (int i = 0; i < cellsAcross; ++i) {
            const auto colour = markerColour(i, j);
            // Left is i·10 + 3 mm. Top is measured downward from the page top, and re takes the
            // lower-left corner, hence height − top − side.
            const double left = millimetres(i * cellMm + (cellMm - markerMm) / 2);
            const double top = millimetres(j * cellMm + (cellMm - markerMm) / 2);
            content += (decimal(colour[0] / 255.0) + ' ' + decimal(colour[1] / 255.0) + ' ' +
                        decimal(colour[2] / 255.0) + " rg " + decimal(left) + ' ' +
                        decimal(height - top - side) + ' ' + decimal(side) + ' ' + decimal(side) + " re f\n")
                           .toStdString();
        }
    }
    // Builds a one-page PDF in memory with qpdf: an empty document, one page with the stream as
    // its contents, appended at the end, then written to a buffer.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, width, height}));
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // Copies the writer's buffer into a QByteArray so that it can be written to a file.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// The text of one page, laid out as printed.
QString pageText(const QString& path, int page) {
    // Limits extraction to the single page by setting first and last to it, and keeps the printed
    // layout.
    return TestSupport::pdfText(path, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), QStringLiteral("-layout")});
}

// Pixel bounds fully inside a sheet rectangle given in points.
QRect innerPixels(const QRectF& points, int inset = 1) {
    // Rounding the low edges up and the high edges down keeps only pixels lying wholly inside; the
    // inset then trims more. For example, a left edge at 10.1 pt is 42.08 px, which becomes 43 + 1
    // = 44.
    const int x0 = static_cast<int>(std::ceil(points.left() * pxPerPt)) + inset;
    const int y0 = static_cast<int>(std::ceil(points.top() * pxPerPt)) + inset;
    const int x1 = static_cast<int>(std::floor(points.right() * pxPerPt)) - inset;
    const int y1 = static_cast<int>(std::floor(points.bottom() * pxPerPt)) - inset;
    // QRect's corner form is inclusive, so the exclusive far edge x1 becomes x1 − 1.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// Pixel bounds covering a sheet rectangle given in points, grown by `outset`.
QRect outerPixels(const QRectF& points, int outset = 1) {
    // The opposite rounding to innerPixels, so every pixel the rectangle touches is included, plus
    // the outset.
    const int x0 = static_cast<int>(std::floor(points.left() * pxPerPt)) - outset;
    const int y0 = static_cast<int>(std::floor(points.top() * pxPerPt)) - outset;
    const int x1 = static_cast<int>(std::ceil(points.right() * pxPerPt)) + outset;
    const int y1 = static_cast<int>(std::ceil(points.bottom() * pxPerPt)) + outset;
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// Finds every marker that tile (row, column) shows fully on its rendered sheet
// at the point the layout gives, within 0.1 mm; adds the cells to `seen`.
// Returns what went wrong, or nothing.
QString checkMarkers(const PdfFixture::Raster& sheet, const TileLayout& layout, int row, int column,
                     int renderDpi, std::set<std::pair<int, int>>& seen) {
    // Scales from the dpi passed in rather than pxPerPt, because the landscape test renders at 150
    // dpi.
    const double scale = renderDpi / 72.0;
    const double markerHalf = millimetres(markerMm) / 2;
    const double markerPx = millimetres(markerMm) * scale;
    const QRectF visible = layout.visibleSource(row, column);
    for (int j = 0; j < cellsDown; ++j) {
        for (int i = 0; i < cellsAcross; ++i) {
            const QPointF centre(millimetres(i * cellMm + cellMm / 2), millimetres(j * cellMm + cellMm / 2));
            const QRectF marker(centre - QPointF(markerHalf, markerHalf),
                                QSizeF(2 * markerHalf, 2 * markerHalf));
            // Only markers lying wholly inside the visible part, shrunk by 1 pt, are measured;
            // markers that a tile edge crops are skipped.
            if (!visible.adjusted(1, 1, -1, -1).contains(marker))
                continue;
            QPointF onSheet = layout.sheetPoint(row, column, centre);
            // Landscape is read with the upright page turned anticlockwise.
            if (layout.landscape())
                onSheet = QPointF(layout.sheetHeight() - onSheet.y(), onSheet.x());
            const QPointF expected = onSheet * scale;
            const auto colour = markerColour(i, j);
            // Searches half the marker plus 8 px around the expected centre; at 300 dpi the 4 mm
            // marker is 47.2 px, so the reach is 23 + 8 = 31 px.
            const int reach = static_cast<int>(markerPx / 2) + 8;
            double sx = 0, sy = 0;
            qint64 n = 0;
            for (int y = int(expected.y()) - reach; y <= int(expected.y()) + reach; ++y) {
                for (int x = int(expected.x()) - reach; x <= int(expected.x()) + reach; ++x) {
                    if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height)
                        continue;
                    const uchar* p = sheet.at(x, y);
                    // Allows ±1 per channel for rendering rounding; neighbouring markers differ by
                    // 2, so they never match.
                    if (std::abs(p[0] - colour[0]) <= 1 && std::abs(p[1] - colour[1]) <= 1 &&
                        std::abs(p[2] - colour[2]) <= 1) {
                        // Sums pixel centres, not corners, so the mean is the marker's true
                        // centroid.
                        sx += x + 0.5;
                        sy += y + 0.5;
                        ++n;
                    }
                }
            }
            const QString where =
                QStringLiteral("marker %1,%2 on sheet %3").arg(i).arg(j).arg(tileName(row, column));
            // At 300 dpi a marker needs at least (47.2 − 2)² ≈ 2043 matching pixels.
            if (n < (markerPx - 2) * (markerPx - 2)) // the square less its anti-aliased rim
                return where + QStringLiteral(": %1 px").arg(n);
            const double error = std::hypot(sx / n - expected.x(), sy / n - expected.y());
            // 0.1 mm is about 1.18 px at 300 dpi and 0.59 px at 150 dpi.
            if (error > millimetres(0.1) * scale)
                return where + QStringLiteral(" off by %1 px").arg(error);
            // Only a marker that passes both the size check and the position check counts as seen.
            seen.insert({i, j});
        }
    }
    return {};
}

PdfFixture::Raster region(const PdfFixture::Raster& r, const QRect& rect) {
    return r.region(rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

// The temporary directory holds every file these tests write and is removed with the test object.
class TestTiledDocument : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void a0OnA4() {
        const QByteArray grid = makeA0Grid();
        const QString gridPath = m_dir.filePath(QStringLiteral("a0.pdf"));
        QVERIFY(PdfFixture::writeFile(gridPath, grid));
        OpenedPdf source = OpenedPdf::readFile(gridPath);

        TileSettings settings;  // 10 mm overlap, labels on
        // Without marks, the sheets show only page content and labels, so the stray-pixel and
        // strip comparisons below hold.
        settings.marks = false; // cut marks differ between neighbours by design; tested below
        // 8.27 × 72 and 11.69 × 72 are the same A4 size as the layout test, so this is the same 5
        // × 5 grid.
        const TileLayout layout = TileLayout::compute(millimetres(841), millimetres(1189), 8.27 * 72,
                                                      11.69 * 72, PaperMargins{}, settings);
        QCOMPARE(layout.columns(), 5);
        QCOMPARE(layout.rows(), 5);
        // The title, page number and date passed here are the ones the label text check at the end
        // looks for.
        const PdfEngine::TiledPdf tiled = PdfEngine::buildTiledPdf(
            source, 0, layout, settings, {QStringLiteral("Pattern Ä"), 1, QDate(2026, 12, 15)});
        QCOMPARE(tiled.sheetCount(), 25);
        const QString path = m_dir.filePath(QStringLiteral("tiled.pdf"));
        QVERIFY(PdfFixture::writeFile(path, tiled.bytes));
        QCOMPARE(PdfFixture::pdfinfoPageCount(path), 25);

        // One form for all sheets: the file is about one page's worth.
        const QByteArray single = PdfEngine::buildCroppedPdf(source, false, 841 / 25.4, 1189 / 25.4);
        qInfo("tiled %lld bytes for 25 sheets, one page %lld bytes", qint64(tiled.bytes.size()),
              qint64(single.size()));
        QVERIFY(tiled.bytes.size() < 2 * single.size());
        {
            OpenedPdf written = OpenedPdf::readFile(path);
            std::set<QPDFObjGen> forms;
            // Collects the object number of each page's /Fx0 XObject; a set with one entry means
            // that every sheet references the same object.
            for (int i = 0; i < written.pageCount(); ++i)
                forms.insert(written.page(i)
                                 .getObjectHandle()
                                 .getKey("/Resources")
                                 .getKey("/XObject")
                                 .getKey("/Fx0")
                                 .getObjGen());
            QCOMPARE(forms.size(), size_t(1));
        }

        std::set<std::pair<int, int>> seen;
        std::map<std::pair<int, int>, PdfFixture::Raster> rightStrips, bottomStrips;
        const QRectF window = layout.window();
        for (int row = 0; row < layout.rows(); ++row) {
            for (int column = 0; column < layout.columns(); ++column) {
                // Pages run row by row, so sheet B2 (row 1, column 1) is page 1 × 5 + 1 + 1 = 7.
                const int page = row * layout.columns() + column + 1;
                const PdfFixture::Raster sheet = PdfFixture::render(path, page, dpi);
                QVERIFY(!sheet.isNull());
                const QRectF visible = layout.visibleSource(row, column);
                // The shown part is the visible area moved to its place on the sheet, with the
                // same size in points.
                const QRectF shown(layout.sheetPoint(row, column, visible.topLeft()), visible.size());

                // Every marker inside the shown part, where the geometry puts it.
                const QString markers = checkMarkers(sheet, layout, row, column, dpi, seen);
                QVERIFY2(markers.isEmpty(), qPrintable(markers));

                // Nothing outside the shown part but the label band.
                const QRectF band(layout.printable().left(), window.bottom(), layout.printable().width(),
                                  layout.printable().bottom() - window.bottom());
                // Growing the shown part by 1 px keeps its anti-aliased edge from counting as
                // stray; the band is taken as is.
                const QRect allowed = outerPixels(shown);
                const QRect labelPixels = outerPixels(band, 0);
                qint64 stray = 0;
                for (int y = 0; y < sheet.height; ++y)
                    for (int x = 0; x < sheet.width; ++x) {
                        if (allowed.contains(x, y) || labelPixels.contains(x, y))
                            continue;
                        const uchar* p = sheet.at(x, y);
                        // A pixel is stray if any channel drops below 250.
                        stray += (p[0] < 250 || p[1] < 250 || p[2] < 250) ? 1 : 0;
                    }
                QVERIFY2(stray == 0,
                         qPrintable(QStringLiteral("%1 stray pixels on sheet %2").arg(stray).arg(page)));
                // The band must actually hold something, namely the printed label.
                QVERIFY(PdfFixture::nonWhitePixels(sheet, labelPixels.x(), labelPixels.y(),
                                                   labelPixels.width(), labelPixels.height()) > 0);

                // Keep the overlap strips shared with the neighbours right and below.
                const int stepX = qRound(layout.stepX() * pxPerPt);
                const int stepY = qRound(layout.stepY() * pxPerPt);
                // Strips are matched by shifting whole pixels, so each step must be a whole number
                // of pixels. Multiples of 6 pt are multiples of 25 px at 300 dpi.
                QCOMPARE(stepX, layout.stepX() * pxPerPt);
                QCOMPARE(stepY, layout.stepY() * pxPerPt);
                if (layout.hasRight(column)) {
                    // The next tile's window starts one step right of this one, so this strip is
                    // the part shared with the right neighbour, inset 2 px so that edge
                    // anti-aliasing cannot differ.
                    const QRect strip = innerPixels(QRectF(window.left() + layout.stepX(), shown.top(),
                                                           layout.overlapX(), shown.height()),
                                                    2);
                    rightStrips[{row, column}] = region(sheet, strip);
                }
                if (layout.hasLeft(column)) {
                    // The same rectangle moved left by one step falls on this sheet's own left
                    // overlap. That part of the area is the one the left neighbour stored, so the
                    // two must match pixel for pixel.
                    const QRect strip = innerPixels(QRectF(window.left() + layout.stepX(), shown.top(),
                                                           layout.overlapX(), shown.height()),
                                                    2)
                                            .translated(-stepX, 0);
                    const PdfFixture::Raster mine = region(sheet, strip);
                    QCOMPARE(PdfFixture::differingPixels(mine, rightStrips.at({row, column - 1})), qint64(0));
                    // The left neighbour in the same row was rendered just before, so its strip is
                    // present; once compared it is dropped.
                    rightStrips.erase({row, column - 1});
                }
                if (layout.hasBelow(row)) {
                    const QRect strip = innerPixels(
                        QRectF(shown.left(), window.top() + layout.stepY(), shown.width(), layout.overlapY()),
                        2);
                    bottomStrips[{row, column}] = region(sheet, strip);
                }
                if (layout.hasAbove(row)) {
                    // The sheet above was rendered during the previous row, so its bottom strip
                    // waits in the map until this row consumes it.
                    const QRect strip = innerPixels(QRectF(shown.left(), window.top() + layout.stepY(),
                                                           shown.width(), layout.overlapY()),
                                                    2)
                                            .translated(0, -stepY);
                    QCOMPARE(
                        PdfFixture::differingPixels(region(sheet, strip), bottomStrips.at({row - 1, column})),
                        qint64(0));
                    bottomStrips.erase({row - 1, column});
                }
            }
        }
        // The sheets together show every marker of the page.
        QCOMPARE(seen.size(), size_t(cellsAcross * cellsDown));

        const QString label = pageText(path, 7); // B2
        QVERIFY2(label.contains(QStringLiteral("B2")), qPrintable(label));
        QVERIFY2(label.contains(QStringLiteral("Pattern Ä")), qPrintable(label));
        QVERIFY2(label.contains(QStringLiteral("page 1")), qPrintable(label));
        QVERIFY2(label.contains(QStringLiteral("2026-12-15")), qPrintable(label));
    }

    // Landscape sheets: upright pages with the content turned; the markers of
    // the first row of sheets where the geometry puts them.
    void a0OnA4Landscape() {
        const QString gridPath = m_dir.filePath(QStringLiteral("a0-landscape.pdf"));
        QVERIFY(PdfFixture::writeFile(gridPath, makeA0Grid()));
        OpenedPdf source = OpenedPdf::readFile(gridPath);
        TileSettings settings;
        settings.orientation = Orientation::Landscape;
        const TileLayout layout = TileLayout::compute(millimetres(841), millimetres(1189), 8.27 * 72,
                                                      11.69 * 72, PaperMargins{}, settings);
        QVERIFY(layout.landscape());
        const QString path = m_dir.filePath(QStringLiteral("tiled-landscape.pdf"));
        // Empty label info is enough here, since only marker positions are checked.
        QVERIFY(PdfFixture::writeFile(path, PdfEngine::buildTiledPdf(source, 0, layout, settings, {}).bytes));
        std::set<std::pair<int, int>> seen;
        for (int column = 0; column < 2; ++column) {
            // Renders at 150 dpi, and the same value goes to checkMarkers so that its scale
            // matches.
            const PdfFixture::Raster sheet = PdfFixture::render(path, column + 1, 150);
            QVERIFY(!sheet.isNull());
            // The sheet is a portrait page even though the layout is landscape; the turn is in the
            // content, which checkMarkers undoes.
            QVERIFY(sheet.width < sheet.height); // the page itself stays upright
            const QString markers = checkMarkers(sheet, layout, 0, column, 150, seen);
            QVERIFY2(markers.isEmpty(), qPrintable(markers));
        }
        // The two sheets together must show more than 100 whole markers.
        QVERIFY(seen.size() > 100);
    }

    // Cut marks at the shown part's corners; alignment crosses at a quarter and
    // three quarters of each shared edge, on both neighbours at the same point of the page.
    void marksAndCrosses() {
        const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
        // A page with nothing on it: every dark pixel is a mark.
        QVERIFY(PdfFixture::writeFile(blank, PdfFixture::makeMarkPage(20 * 72, 7 * 72, 0, 0, 0)));
        OpenedPdf source = OpenedPdf::readFile(blank);
        TileSettings settings;
        settings.labels = false;
        settings.orientation = Orientation::Portrait;
        // With labels off, the 763.7 pt window takes all 504 pt of height in one row, and 1 +
        // ceil((1440 − 583.7) / 552) = 3 columns.
        const TileLayout layout =
            TileLayout::compute(20 * 72, 7 * 72, 8.5 * 72, 11 * 72, PaperMargins{}, settings);
        QCOMPARE(layout.rows(), 1);
        QVERIFY(layout.columns() >= 3);
        const QString path = m_dir.filePath(QStringLiteral("marks.pdf"));
        QVERIFY(PdfFixture::writeFile(path, PdfEngine::buildTiledPdf(source, 0, layout, settings, {}).bytes));

        // Dark means any non-white pixel in the 5 × 5 px block around the point.
        auto darkNear = [](const PdfFixture::Raster& sheet, QPointF points) {
            const QPoint c = (points * pxPerPt).toPoint();
            return PdfFixture::nonWhitePixels(sheet, c.x() - 2, c.y() - 2, 5, 5) > 0;
        };
        const PdfFixture::Raster first = PdfFixture::render(path, 1, dpi);
        const PdfFixture::Raster second = PdfFixture::render(path, 2, dpi);
        QVERIFY(!first.isNull() && !second.isNull());
        const QRectF shown(layout.window().topLeft(), layout.visibleSource(0, 0).size());
        for (const QPointF& corner :
             {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()}) {
            // Along both arms of the L, 3 mm from the corner; not beyond 5 mm.
            const double sx = corner.x() < shown.center().x() ? 1 : -1;
            const double sy = corner.y() < shown.center().y() ? 1 : -1;
            QVERIFY(darkNear(first, corner + QPointF(sx * millimetres(3), 0)));
            QVERIFY(darkNear(first, corner + QPointF(0, sy * millimetres(3))));
            QVERIFY(!darkNear(first, corner + QPointF(sx * millimetres(7), 0)));
        }
        for (double fraction : {0.25, 0.75}) {
            // These are the middle of the right overlap on the first sheet and the middle of the
            // left overlap on the second. Both map to the same area point, so crosses line up when
            // the sheets are laid over each other.
            const QPointF onFirst(layout.window().right() - layout.overlapX() / 2,
                                  shown.top() + shown.height() * fraction);
            const QPointF onSecond(layout.window().left() + layout.overlapX() / 2, onFirst.y());
            QCOMPARE(layout.areaPoint(0, 0, onFirst), layout.areaPoint(0, 1, onSecond));
            QVERIFY(darkNear(first, onFirst));
            QVERIFY(darkNear(second, onSecond));
            // No cross where there is no neighbour (the first sheet's left edge).
            QVERIFY(!darkNear(first, QPointF(layout.window().left() + layout.overlapX() / 2, onFirst.y())));
        }
        // Nothing else: the middle of the window stays blank.
        const QRect middle =
            innerPixels(shown.adjusted(millimetres(20), millimetres(20), -millimetres(20), -millimetres(20)));
        QCOMPARE(PdfFixture::nonWhitePixels(first, middle.x(), middle.y(), middle.width(), middle.height()),
                 qint64(0));
    }

    // An area that fits one sheet: one sheet, the area at the printable corner, no marks.
    void fitsOneSheet() {
        const QString mark = m_dir.filePath(QStringLiteral("mark.pdf"));
        PdfFixture::LMarkPage page;
        page.left = 72;
        // The mark sits 72 pt from the page's left edge and 108 pt from its top.
        page.top = 108;
        QVERIFY(PdfFixture::writeFile(mark, PdfFixture::makeLMarkDocument({page})));
        OpenedPdf source = OpenedPdf::readFile(mark);
        TileSettings settings;
        // A map is requested, but a single sheet gets none, as the hasMap check shows.
        settings.map = true;
        const TileLayout layout =
            TileLayout::compute(7 * 72, 10 * 72, 8.5 * 72, 11 * 72, PaperMargins{}, settings);
        QVERIFY(layout.singleSheet());
        const PdfEngine::TiledPdf tiled = PdfEngine::buildTiledPdf(source, 0, layout, settings, {});
        QCOMPARE(tiled.sheetCount(), 1);
        QVERIFY(!tiled.hasMap);
        const QString path = m_dir.filePath(QStringLiteral("one.pdf"));
        QVERIFY(PdfFixture::writeFile(path, tiled.bytes));
        // At true size within 0.2 mm, upright, at the printable corner, and
        // nothing else on the sheet.
        PdfFixture::LMarkExpectation expected;
        // The page's top-left lands on the 5 mm printable corner unshifted, so the mark appears at
        // 5 mm plus its own offsets.
        expected.at = QPointF(millimetres(5) + 72, millimetres(5) + 108);
        const PdfFixture::LMarkReading reading = PdfFixture::readLMark(path, 1, expected);
        QVERIFY2(reading.problem.isEmpty(), qPrintable(reading.problem));
    }

    // Sheets on which the page paints nothing are left out; the map comes first
    // and names every sheet, "not to scale".
    void skipEmptyAndMap() {
        const QString mark = m_dir.filePath(QStringLiteral("corner.pdf"));
        // A 30 × 20 in page on Letter needs a grid of several sheets, yet as the tile list below
        // shows, only the first sheet receives any painting.
        QVERIFY(PdfFixture::writeFile(mark, PdfFixture::makeMarkPage(30 * 72, 20 * 72, 72, 72, 72)));
        OpenedPdf source = OpenedPdf::readFile(mark);
        TileSettings settings;
        settings.skipEmpty = true;
        settings.map = true;
        const TileLayout layout =
            TileLayout::compute(30 * 72, 20 * 72, 8.5 * 72, 11 * 72, PaperMargins{}, settings);
        const PdfEngine::TiledPdf tiled =
            PdfEngine::buildTiledPdf(source, 0, layout, settings, {QStringLiteral("Corner"), 1, {}});
        QCOMPARE(tiled.tiles, QList<QPoint>{QPoint(0, 0)});
        // Every sheet but the one kept is counted as skipped.
        QCOMPARE(tiled.skipped, layout.sheetCount() - 1);
        QVERIFY(tiled.hasMap);
        const QString path = m_dir.filePath(QStringLiteral("skipped.pdf"));
        QVERIFY(PdfFixture::writeFile(path, tiled.bytes));
        // Two pages: the map first, then sheet A1.
        QCOMPARE(PdfFixture::pdfinfoPageCount(path), 2);
        const QString map = pageText(path, 1);
        QVERIFY2(map.contains(QStringLiteral("not to scale")), qPrintable(map));
        // The map reports the number of sheets printed next to the full grid size.
        QVERIFY2(
            map.contains(QStringLiteral("1 sheet (%1 \u00d7 %2)").arg(layout.columns()).arg(layout.rows())),
            qPrintable(map));
        // The map names every sheet of the grid, including the skipped ones.
        for (int row = 0; row < layout.rows(); ++row)
            for (int column = 0; column < layout.columns(); ++column)
                QVERIFY2(map.contains(tileName(row, column)), qPrintable(tileName(row, column)));
        QVERIFY(pageText(path, 2).contains(QStringLiteral("A1")));

        // Without skipping, every sheet is there.
        settings.skipEmpty = false;
        // With skipping off, the tile list covers the whole grid even for this mostly empty page.
        QCOMPARE(PdfEngine::buildTiledPdf(source, 0, layout, settings, {}).tiles.size(), layout.sheetCount());
    }
};

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TestTiledDocument)
#include "tst_tiled_document.moc"
