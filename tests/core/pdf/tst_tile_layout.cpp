// The geometry of printing an area across several sheets: sheet counts and
// grids, the printable window, the overlap rule and the steps.
#include "pdf/pdf_error.h"
#include "pdf/tile_layout.h"

#include <QTest>

using namespace Tiling;

namespace {

// Every size in these tests is in PDF points, so 72 pt is an inch and a 6 pt step is a twelfth of
// an inch.
constexpr double inch = 72.0;
constexpr double a4Width = 8.27 * inch; // the paper table's A4
constexpr double a4Height = 11.69 * inch;

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name runs once each.
class TestTileLayout : public QObject {
    Q_OBJECT

private slots:
    // Expected grids worked out by hand from the rule: window = paper - 5 mm
    // margins - 7 mm label band; step = window - 10 mm overlap, down to whole
    // 6 pt; sheets along = 1 + ceil((area - window) / step).
    void sheetGrid_data() {
        // The names and types here must match the QFETCH calls in sheetGrid exactly; the
        // orientation travels as an int and is cast back to the enum there.
        QTest::addColumn<double>("areaWidth");
        QTest::addColumn<double>("areaHeight");
        QTest::addColumn<double>("paperWidth");
        QTest::addColumn<double>("paperHeight");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("landscape");
        // A0 in points: 841 × 1189 mm is about 2383.9 × 3370.4 pt.
        const double a0w = millimetres(841), a0h = millimetres(1189);
        // Traced by the rule: A4's 595.4 pt less two 14.2 pt margins gives a 567.1 pt window; less
        // the 28.3 pt overlap that is 538.7, rounded down to a 534 pt step; 1 + ceil((2383.9 −
        // 567.1) / 534) = 1 + ceil(3.40) = 5 columns. Down the sheet, the window is 841.7 − 28.3 −
        // 19.8 = 793.5, the step 762, and 1 + ceil(3.38) = 5 rows.
        QTest::newRow("A0 on A4 portrait")
            << a0w << a0h << a4Width << a4Height << int(Orientation::Portrait) << 5 << 5 << false;
        // Landscape gives a 813.3 × 547.3 pt window with steps of 780 and 516, so 1 + ceil(2.01) =
        // 4 columns and 1 + ceil(5.47) = 7 rows, which is 28 sheets.
        QTest::newRow("A0 on A4 landscape")
            << a0w << a0h << a4Width << a4Height << int(Orientation::Landscape) << 4 << 7 << true;
        // Portrait's 25 sheets beat landscape's 28, so automatic reports portrait.
        QTest::newRow("A0 on A4 automatic takes fewer")
            << a0w << a0h << a4Width << a4Height << int(Orientation::Automatic) << 5 << 5 << false;
        // Letter is 612 × 792 pt. Portrait has a 583.7 × 743.8 window with steps of 552 and 714,
        // giving 5 × 3 = 15 sheets. Landscape has steps of 732 and 534, giving 4 × 4 = 16 sheets,
        // so automatic keeps portrait.
        QTest::newRow("36 x 24 in on Letter portrait") << 36 * inch << 24 * inch << 8.5 * inch << 11 * inch
                                                       << int(Orientation::Portrait) << 5 << 3 << false;
        QTest::newRow("36 x 24 in on Letter landscape") << 36 * inch << 24 * inch << 8.5 * inch << 11 * inch
                                                        << int(Orientation::Landscape) << 4 << 4 << true;
        QTest::newRow("36 x 24 in on Letter automatic") << 36 * inch << 24 * inch << 8.5 * inch << 11 * inch
                                                        << int(Orientation::Automatic) << 5 << 3 << false;
        // 2880 × 504 pt fits one row either way. Landscape needs 1 + ceil(2.89) = 4 columns, and
        // portrait needs 1 + ceil(4.16) = 6.
        QTest::newRow("wide strip prefers landscape") << 40 * inch << 7 * inch << 8.5 * inch << 11 * inch
                                                      << int(Orientation::Automatic) << 4 << 1 << true;
        QTest::newRow("fits one sheet") << 7 * inch << 10 * inch << 8.5 * inch << 11 * inch
                                        << int(Orientation::Automatic) << 1 << 1 << false;
    }
    // Beyond the expected counts, this checks that the grid is minimal. The last tile must reach
    // the far edges, with 1e-9 allowed for summed doubles, and the tile before it must fall short.
    // One fewer column or row would therefore leave part of the area uncovered.
    void sheetGrid() {
        QFETCH(double, areaWidth);
        QFETCH(double, areaHeight);
        QFETCH(double, paperWidth);
        QFETCH(double, paperHeight);
        QFETCH(int, orientation);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(bool, landscape);
        TileSettings settings;
        settings.orientation = static_cast<Orientation>(orientation);
        const TileLayout layout =
            TileLayout::compute(areaWidth, areaHeight, paperWidth, paperHeight, PaperMargins{}, settings);
        QCOMPARE(layout.columns(), columns);
        QCOMPARE(layout.rows(), rows);
        QCOMPARE(layout.landscape(), landscape);
        // The tiles cover the whole area and the last ones are needed.
        const QRectF last = layout.tileSource(rows - 1, columns - 1);
        QVERIFY(last.right() >= areaWidth - 1e-9 && last.bottom() >= areaHeight - 1e-9);
        if (columns > 1)
            QVERIFY(layout.tileSource(0, columns - 2).right() < areaWidth);
        if (rows > 1)
            QVERIFY(layout.tileSource(rows - 2, 0).bottom() < areaHeight);
        // Only a multi-sheet layout reserves the label band; a single sheet gets none.
        QCOMPARE(layout.hasLabelBand(), columns * rows > 1);
    }

    void windowIsPaperMinusMarginsAndBand() {
        TileSettings settings;
        settings.orientation = Orientation::Portrait;
        // A 40 in square needs several sheets, so the label band is present here.
        const TileLayout layout =
            TileLayout::compute(40 * inch, 40 * inch, a4Width, a4Height, PaperMargins{}, settings);
        const double margin = millimetres(5);
        // Default PaperMargins leave the 5 mm margin on every side.
        QCOMPARE(layout.printable(), QRectF(margin, margin, a4Width - 2 * margin, a4Height - 2 * margin));
        QCOMPARE(layout.window(),
                 QRectF(margin, margin, a4Width - 2 * margin, a4Height - 2 * margin - millimetres(7)));
        // Whole 1/12 inch steps, the overlap at least the 10 mm asked and less than 6 pt more.
        QCOMPARE(std::fmod(layout.stepX(), 6.0), 0.0);
        QCOMPARE(std::fmod(layout.stepY(), 6.0), 0.0);
        // The overlap is the window less the step. Because the step is rounded down by less than 6
        // pt, the overlap lands in [10 mm, 10 mm + 6 pt).
        QVERIFY(layout.overlapX() >= millimetres(10) && layout.overlapX() < millimetres(10) + 6);
        QVERIFY(layout.overlapY() >= millimetres(10) && layout.overlapY() < millimetres(10) + 6);
        // Area and sheet points: the tile's corner lands on the window's corner.
        QCOMPARE(layout.sheetPoint(2, 3, layout.tileSource(2, 3).topLeft()), layout.window().topLeft());
        QCOMPARE(layout.areaPoint(2, 3, layout.window().topLeft()), layout.tileSource(2, 3).topLeft());

        // With labels off the band is dropped, and the window becomes the whole printable
        // rectangle.
        settings.labels = false;
        const TileLayout unlabelled =
            TileLayout::compute(40 * inch, 40 * inch, a4Width, a4Height, PaperMargins{}, settings);
        QCOMPARE(unlabelled.window(), unlabelled.printable());
    }

    // Reported margins replace the 5 mm, per side, and turn with the sheet.
    void reportedMargins() {
        // As the checks below read them, the values are the margins on the left (3), top (12),
        // right (4) and bottom (6), followed by a flag.
        PaperMargins margins{millimetres(3), millimetres(12), millimetres(4), millimetres(6), true};
        TileSettings settings;
        settings.orientation = Orientation::Portrait;
        settings.overlap = millimetres(5);
        TileLayout portrait = TileLayout::compute(40 * inch, 40 * inch, a4Width, a4Height, margins, settings);
        QCOMPARE(portrait.printable().left(), millimetres(3));
        QCOMPARE(portrait.printable().top(), millimetres(12));
        QCOMPARE(portrait.sheetWidth() - portrait.printable().right(), millimetres(4));
        // The overlap is raised to 3 mm beyond the widest margin.
        QCOMPARE(minimumOverlap(margins), millimetres(15));
        QVERIFY(portrait.overlapX() >= millimetres(15));
        QVERIFY(portrait.overlapY() >= millimetres(15));

        settings.orientation = Orientation::Landscape;
        TileLayout landscape =
            TileLayout::compute(40 * inch, 40 * inch, a4Width, a4Height, margins, settings);
        // Read in landscape, the paper's top edge is on the left, its right edge on top.
        QCOMPARE(landscape.printable().left(), millimetres(12));
        // The paper's 12 mm top margin now sits on the left, its 4 mm right margin on top, and its
        // 3 mm left margin at the bottom.
        QCOMPARE(landscape.printable().top(), millimetres(4));
        QCOMPARE(landscape.sheetHeight() - landscape.printable().bottom(), millimetres(3));
        // Default margins add no minimum, so only the requested overlap counts.
        QCOMPARE(minimumOverlap(PaperMargins{}), 0.0);
    }

    // Every row here must make compute throw PdfError instead of returning a layout.
    void unusableSizes_data() {
        QTest::addColumn<double>("overlap");
        QTest::addColumn<double>("areaWidth");
        QTest::newRow("overlap wider than half the window") << millimetres(120) << 40 * inch;
        QTest::newRow("negative overlap") << -1.0 << 40 * inch;
        QTest::newRow("empty area") << millimetres(10) << 0.0;
        QTest::newRow("infinite area") << millimetres(10) << std::numeric_limits<double>::infinity();
    }
    // Only the width varies between rows; the height stays at 40 in.
    void unusableSizes() {
        QFETCH(double, overlap);
        QFETCH(double, areaWidth);
        TileSettings settings;
        settings.overlap = overlap;
        QVERIFY_THROWS_EXCEPTION(
            PdfError, TileLayout::compute(areaWidth, 40 * inch, a4Width, a4Height, PaperMargins{}, settings));
    }

    // A grid past the sheet limit is refused with the count, in every
    // orientation and for sizes whose count would not even fit an int.
    void tooManySheets_data() {
        QTest::addColumn<double>("areaSide");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("count");
        // In portrait this gives 1 + ceil((144000 − 567.1) / 534) = 270 columns and 1 +
        // ceil((144000 − 793.5) / 762) = 189 rows, so 270 × 189 = 51030. Landscape would need 185
        // × 280 = 51800, so automatic takes portrait's count.
        QTest::newRow("144,000 pt automatic") << 144000.0 << int(Orientation::Automatic) << "51030";
        QTest::newRow("144,000 pt portrait") << 144000.0 << int(Orientation::Portrait) << "51030";
        // An empty count means only the limit sentence is checked for this row.
        QTest::newRow("14,400,000 pt") << 14400000.0 << int(Orientation::Automatic) << "";
        // Counts this large would overflow an int, so the message gives the words instead of a
        // number.
        QTest::newRow("1e12 pt landscape") << 1e12 << int(Orientation::Landscape) << "over a billion";
        QTest::newRow("largest double")
            << std::numeric_limits<double>::max() << int(Orientation::Automatic) << "over a billion";
    }
    void tooManySheets() {
        QFETCH(double, areaSide);
        QFETCH(int, orientation);
        QFETCH(QString, count);
        TileSettings settings;
        settings.orientation = Orientation(orientation);
        // The exception is caught by hand so that its message text can be examined; a returned
        // layout fails the test.
        try {
            TileLayout::compute(areaSide, areaSide, a4Width, a4Height, PaperMargins{}, settings);
            QFAIL("a layout past the sheet limit was made");
        } catch (const PdfError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("at most 1000 can be printed")),
                     qPrintable(e.message()));
            if (!count.isEmpty())
                QVERIFY2(e.message().contains(QStringLiteral("takes %1 sheets").arg(count)),
                         qPrintable(e.message()));
        }
    }
    // The largest grid still allowed is made.
    void atTheSheetLimit() {
        TileSettings settings;
        settings.orientation = Orientation::Portrait;
        // The reference layout only supplies the window and step sizes for the same paper and
        // orientation.
        const TileLayout reference =
            TileLayout::compute(40 * inch, 40 * inch, a4Width, a4Height, PaperMargins{}, settings);
        // 40 columns by 25 rows: exactly the limit.
        const double width = reference.window().width() + 39 * reference.stepX();
        const double height = reference.window().height() + 24 * reference.stepY();
        const TileLayout layout =
            TileLayout::compute(width, height, a4Width, a4Height, PaperMargins{}, settings);
        QCOMPARE(layout.columns(), 40);
        QCOMPARE(layout.rows(), 25);
        // 40 × 25 = 1000, the limit that the refusal message quotes.
        QCOMPARE(layout.sheetCount(), maximumSheets);
        QVERIFY_THROWS_EXCEPTION(PdfError, TileLayout::compute(width + reference.stepX(), height, a4Width,
                                                               a4Height, PaperMargins{}, settings));
    }

    void names_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        // Rows are lettered and columns numbered from 1. Row 25 is Z, 26 is AA, 51 is AZ and 52 is
        // BA, as with spreadsheet column letters.
        QTest::newRow("first") << 0 << 0 << "A1";
        QTest::newRow("B3") << 1 << 2 << "B3";
        QTest::newRow("Z") << 25 << 9 << "Z10";
        QTest::newRow("past Z") << 26 << 0 << "AA1";
        QTest::newRow("AZ") << 51 << 0 << "AZ1";
        QTest::newRow("BA") << 52 << 0 << "BA1";
    }
    void names() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, name);
        QCOMPARE(tileName(row, column), name);
    }
};

// Generates a main() that runs these slots without a GUI application; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTileLayout)
#include "tst_tile_layout.moc"
