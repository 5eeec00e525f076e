// The print area's rules: bounds and minimums, typed values, drags, the paper
// table with orientation, the two-decimal text and the orientation hint.
#include "printing/print_area.h"

#include <QTest>

#include <cmath>
#include <limits>

// Registers std::optional<PageInfo> with Qt's meta-type system so it can be used as a QTest data
// column and read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<PageInfo>)

namespace {

// Page sizes are given in points, and the rows read them at 72 per inch: 612 x 792 is the 8.5 x 11
// inch Letter page, and 595 / 72 gives the A4 width of about 8.26.
std::optional<PageInfo> pagePoints(double w, double h) {
    return PageInfo::fromPoints(w, h);
}

// Sets orientation and paper through the public setters, then writes the page and selection fields
// directly. Because the selection is assigned last, each test starts from exactly w x h, whatever
// the setters did to it.
PrintArea area(std::optional<PageInfo> page, const QString& paper, bool landscape, double w, double h) {
    PrintArea a;
    a.setLandscape(landscape);
    a.setPaperSize(paper);
    a._pdfInfo = page;
    a._selectionWidth = w;
    a._selectionHeight = h;
    return a;
}

} // namespace

// Each test with a _data twin is data-driven: QTest calls it once per row and QFETCH reads that
// row's columns by name. The tests read and call the underscore members of PrintArea directly.
class TestPrintArea : public QObject {
    Q_OBJECT

private slots:
    // Sizes are in inches. A landscape row swaps the portrait pair, so Legal 8.5 x 14 becomes 14 x
    // 8.5.
    void paperTable_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("Letter portrait") << "Letter" << false << 8.5 << 11.0;
        QTest::newRow("Letter landscape") << "Letter" << true << 11.0 << 8.5;
        QTest::newRow("A4 as the table has it") << "A4" << false << 8.27 << 11.69;
        QTest::newRow("Legal landscape") << "Legal" << true << 14.0 << 8.5;
        QTest::newRow("Tabloid") << "Tabloid" << false << 11.0 << 17.0;
        QTest::newRow("SuperB landscape") << "SuperB" << true << 19.0 << 13.0;
    }
    void paperTable() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        PrintArea a;
        QVERIFY(a.setPaperSize(paper));
        a.setLandscape(landscape);
        QCOMPARE(a._paperSize, paper);
        QCOMPARE(a._paperWidth, width);
        QCOMPARE(a._paperHeight, height);
        // Back to portrait restores the table's values.
        a.setLandscape(false);
        // In every row the portrait width is the shorter side; for example, SuperB landscape 19 x
        // 13 returns to a width of 13.
        QCOMPARE(a._paperWidth, std::min(width, height));
        // An unknown paper name is refused, and the paper already chosen stays.
        QVERIFY(!a.setPaperSize(QStringLiteral("B5")));
        QCOMPARE(a._paperSize, paper);
    }

    // The clamp that runs when the page size arrives, or after a paper or
    // orientation change.
    void clamp_data() {
        // An empty optional stands for a page that has not been read yet.
        QTest::addColumn<std::optional<PageInfo>>("page");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("widthText");
        QTest::addColumn<QString>("heightText");
        QTest::newRow("Letter page on Letter")
            << pagePoints(612, 792) << "Letter" << false << false << 8.5 << 11.0 << "8.50"
            << "11.00";
        // The page width 595 / 72 = 8.2638 is below Letter's 8.5, so it limits the width. The page
        // height 842 / 72 = 11.69 is above 11, so the paper limits the height. The selection takes
        // the smaller of page and paper in each direction.
        QTest::newRow("A4 page on Letter")
            << pagePoints(595, 842) << "Letter" << false << true << 595.0 / 72 << 11.0 << "8.26"
            << "11.00";
        // Landscape Letter paper is 11 x 8.5 under an 8.5 x 11 page, so both limits come out at
        // 8.5.
        QTest::newRow("Letter page turned landscape")
            << pagePoints(612, 792) << "Letter" << true << true << 8.5 << 8.5 << "8.50"
            << "8.50";
        // Without a page, only the landscape paper bounds the selection: the width is already 8.5,
        // and the height drops from 11 to 8.5.
        QTest::newRow("page not read yet, landscape Letter")
            << std::optional<PageInfo>() << "Letter" << true << true << 8.5 << 8.5 << "8.50"
            << "8.50";
        // 216 points is 3 inches, which is below the 3.5 inch minimum width, yet the width becomes
        // 3: the page limit wins over the minimum.
        QTest::newRow("page 3 inches wide")
            << pagePoints(216, 792) << "Letter" << false << true << 3.0 << 11.0 << "3.00"
            << "11.00";
        // Here the paper's 8.27 is narrower than the page's 8.5, while the page's 11 is shorter
        // than A4's 11.69.
        QTest::newRow("A4 paper under a Letter page")
            << pagePoints(612, 792) << "A4" << false << true << 8.27 << 11.0 << "8.27"
            << "11.00";
        // 144 x 216 points is 2 x 3 inches; both are below the 3.5 x 5 minimums, and the page size
        // is still what is taken.
        QTest::newRow("page smaller than the minimum both ways")
            << pagePoints(144, 216) << "Letter" << false << true << 2.0 << 3.0 << "2.00"
            << "3.00";
    }
    void clamp() {
        QFETCH(std::optional<PageInfo>, page);
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(bool, changed);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, widthText);
        QFETCH(QString, heightText);
        PrintArea a = area(page, paper, landscape, 8.5, 11.0);
        // The return value reports whether either side moved; a Letter page on Letter paper with
        // an 8.5 x 11 selection reports no change.
        QCOMPARE(a._clampSelectionToPaper(), changed);
        QCOMPARE(a._selectionWidth, width);
        QCOMPARE(a._selectionHeight, height);
        QCOMPARE(PrintArea::twoDecimals(a._selectionWidth), widthText);
        QCOMPARE(PrintArea::twoDecimals(a._selectionHeight), heightText);
        QVERIFY(!a._clampSelectionToPaper()); // a second clamp changes nothing
    }

    void bounds_data() {
        QTest::addColumn<std::optional<PageInfo>>("page");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("minWidth");
        QTest::addColumn<double>("minHeight");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("maxHeight");
        // The portrait minimums are 3.5 wide and 5 high; the maximums are the smaller of page and
        // paper.
        QTest::newRow("portrait") << pagePoints(612, 792) << false << 3.5 << 5.0 << 8.5 << 11.0;
        // The 1224 x 792 point page is 17 x 11 inches, so the landscape paper's 11 x 8.5 sets the
        // maximums, and the minimums swap to 5 x 3.5.
        QTest::newRow("landscape") << pagePoints(1224, 792) << true << 5.0 << 3.5 << 11.0 << 8.5;
        // A minimum never exceeds its maximum: the 3-inch page pulls the minimum width down from
        // 3.5 to 3.
        QTest::newRow("3-inch page: min is max")
            << pagePoints(216, 792) << false << 3.0 << 5.0 << 3.0 << 11.0;
        // 180 points is 2.5 inches, so the landscape minimum height of 3.5 is cut to 2.5. The
        // page's 8.5 width is below the paper's 11.
        QTest::newRow("short page in landscape") << pagePoints(612, 180) << true << 5.0 << 2.5 << 8.5 << 2.5;
    }
    void bounds() {
        QFETCH(std::optional<PageInfo>, page);
        QFETCH(bool, landscape);
        QFETCH(double, minWidth);
        QFETCH(double, minHeight);
        QFETCH(double, maxWidth);
        QFETCH(double, maxHeight);
        const PrintArea a = area(page, QStringLiteral("Letter"), landscape, 8.5, 11.0);
        QCOMPARE(a._minAllowedWidth(), minWidth);
        QCOMPARE(a._minAllowedHeight(), minHeight);
        QCOMPARE(a.maxWidth(), maxWidth);
        QCOMPARE(a.maxHeight(), maxHeight);
    }

    // Typed text: a number is clamped and taken, anything else changes nothing.
    void typed_data() {
        QTest::addColumn<bool>("widthField");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("value");
        // The selection starts at 6 x 9 on a Letter page, so the limits are 3.5 to 8.5 wide and 5
        // to 11 high; a typed value outside them is moved to the nearest limit.
        QTest::newRow("20 wide: the maximum") << true << "20" << true << 8.5;
        QTest::newRow("1 high: the minimum") << false << "1" << true << 5.0;
        QTest::newRow("in range") << true << "7.25" << true << 7.25;
        QTest::newRow("spaces and sign") << true << "  +6.5 " << true << 6.5;
        QTest::newRow("exponent") << false << "7.5e0" << true << 7.5;
        QTest::newRow("negative: the minimum") << true << "-4" << true << 3.5;
        // NaN and infinity are accepted as numbers and end at the upper limit, as clampValue shows
        // for NaN.
        QTest::newRow("nan: the upper bound") << true << "nan" << true << 8.5;
        QTest::newRow("NaN in the height") << false << "NaN" << true << 11.0;
        QTest::newRow("infinity") << false << "inf" << true << 11.0;
        // A refused text returns false and leaves the field at its starting 6 or 9. Neither a
        // decimal comma, trailing units, an empty string, a doubled sign nor hexadecimal is
        // accepted.
        QTest::newRow("comma") << true << "8,5" << false << 6.0;
        QTest::newRow("letters") << true << "abc" << false << 6.0;
        QTest::newRow("number then letters") << false << "7in" << false << 9.0;
        QTest::newRow("empty") << true << "" << false << 6.0;
        QTest::newRow("two signs") << true << "+-5" << false << 6.0;
        QTest::newRow("hexadecimal") << true << "0x5" << false << 6.0;
        // The stored value keeps all its digits; rounding to two places happens only in
        // twoDecimals.
        QTest::newRow("a tie is taken as typed") << true << "8.125" << true << 8.125;
    }
    void typed() {
        QFETCH(bool, widthField);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(double, value);
        PrintArea a = area(pagePoints(612, 792), QStringLiteral("Letter"), false, 6.0, 9.0);
        const bool result = widthField ? a.setWidthFromText(text) : a.setHeightFromText(text);
        QCOMPARE(result, taken);
        QCOMPARE(widthField ? a._selectionWidth : a._selectionHeight, value);
        // Typing into one field never touches the other.
        QCOMPARE(widthField ? a._selectionHeight : a._selectionWidth, widthField ? 9.0 : 6.0);
    }

    void twoDecimals_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("8.5") << 8.5 << "8.50";
        QTest::newRow("whole") << 11.0 << "11.00";
        QTest::newRow("the least height") << 5.0 << "5.00";
        // An exactly stored tie such as 8.125 rounds away from zero, and -8.125 rounds to -8.13.
        QTest::newRow("exact tie away from zero") << 8.125 << "8.13";
        QTest::newRow("exact tie, small") << 0.375 << "0.38";
        QTest::newRow("negative tie") << -8.125 << "-8.13";
        // Decided on the stored value's exact digits, so the same on every
        // platform whatever its long double.
        QTest::newRow("2.675 is stored just below the tie") << 2.675 << "2.67";
        QTest::newRow("3.505 is stored just below the tie") << 3.505 << "3.50";
        QTest::newRow("6.135 is stored just below the tie") << 6.135 << "6.13";
        QTest::newRow("0.005 is stored just above the tie") << 0.005 << "0.01";
        QTest::newRow("1.005 is stored just below the tie") << 1.005 << "1.00";
        QTest::newRow("carries into a new digit") << 99.995 << "100.00";
        QTest::newRow("0.995 is stored just below the tie") << 0.995 << "0.99";
        QTest::newRow("large, stored above the tie") << 123456.785 << "123456.79";
        // The smallest subnormal double prints as plain 0.00, with no sign or exponent.
        QTest::newRow("tiny") << 5e-324 << "0.00";
        // 595 / 72 = 8.26388..., so an A4 page shows as 8.26, while A4 paper in the table shows as
        // 8.27.
        QTest::newRow("A4 page width") << 595.0 / 72 << "8.26";
        QTest::newRow("A4 paper width") << 8.27 << "8.27";
        QTest::newRow("rounds up") << 8.266 << "8.27";
        QTest::newRow("carries") << 9.999 << "10.00";
    }
    void twoDecimals() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(PrintArea::twoDecimals(value), text);
    }

    void clampValue_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Every row clamps to the range 3.5 to 8.5.
        QTest::newRow("below") << 1.0 << 3.5;
        QTest::newRow("above") << 9.0 << 8.5;
        QTest::newRow("inside") << 4.0 << 4.0;
        // NaN comes back as the upper bound, not as NaN.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 8.5;
    }
    void clampValue() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(PrintArea::clampValue(value, 3.5, 8.5), expected);
    }

    // Drags over a 425 x 550 px box of a Letter page (50 px per inch).
    void drag_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // 425 px over an 8.5 inch page is 50 px per inch, so -50 px and -100 px take 6 x 9 down to
        // 5 x 7.
        QTest::newRow("one inch left, two up") << -50.0 << -100.0 << 425.0 << true << 5.0 << 7.0;
        // +500 px is +10 inches, taking 16 down to the 8.5 limit. With no vertical move the height
        // stays at 9.
        QTest::newRow("beyond the right edge") << 500.0 << 0.0 << 425.0 << true << 8.5 << 9.0;
        // The drag stops at the 3.5 x 5 minimums, however far it goes.
        QTest::newRow("far up-left") << -2000.0 << -2000.0 << 425.0 << true << 3.5 << 5.0;
        // With a zero box width, drag reports false and the selection stays at 6 x 9.
        QTest::newRow("box without width") << -50.0 << -50.0 << 0.0 << false << 6.0 << 9.0;
    }
    void drag() {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, boxWidth);
        QFETCH(bool, applied);
        QFETCH(double, width);
        QFETCH(double, height);
        PrintArea a = area(pagePoints(612, 792), QStringLiteral("Letter"), false, 6.0, 9.0);
        QCOMPARE(a.drag(dx, dy, boxWidth, 550.0), applied);
        QCOMPARE(a._selectionWidth, width);
        QCOMPARE(a._selectionHeight, height);
    }

    void hint_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("hint");
        QTest::newRow("wide in portrait")
            << 8.0 << 6.0 << false << "Your selection would fit better in Landscape.";
        // An empty expected text means that no hint is given.
        QTest::newRow("wide in landscape") << 8.0 << 6.0 << true << "";
        QTest::newRow("tall in landscape")
            << 6.0 << 8.0 << true << "Your selection would fit better in Portrait.";
        QTest::newRow("tall in portrait") << 6.0 << 8.0 << false << "";
        QTest::newRow("square in landscape") << 8.5 << 8.5 << true << "";
        // Width exceeds height by only 0.00005, and no hint appears: a difference this small
        // counts as square.
        QTest::newRow("nearly square") << 8.50005 << 8.5 << false << "";
    }
    void hint() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, landscape);
        QFETCH(QString, hint);
        // Every row uses a square 1224-point page, and the selection is set directly, without
        // clamping.
        const PrintArea a = area(pagePoints(1224, 1224), QStringLiteral("Letter"), landscape, width, height);
        // value_or turns a missing warning into an empty string, so it can be compared with the
        // empty rows.
        QCOMPARE(a._orientationMismatchWarning().value_or(QString()), hint);
    }

    void rectangle_data() {
        QTest::addColumn<std::optional<PageInfo>>("page");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSizeF>("size");
        // The selection is scaled by box / page: 8.5 of 8.5 inches fills the 425 px width, and
        // 4.25 gives 212.5.
        QTest::newRow("whole Letter page") << pagePoints(612, 792) << 8.5 << 11.0 << QSizeF(425, 550);
        QTest::newRow("half of it") << pagePoints(612, 792) << 4.25 << 5.5 << QSizeF(212.5, 275);
        // Without a page, the portrait Letter paper's 8.5 x 11 sets the scale: 5.5 inches gives
        // 275 of 550 px.
        QTest::newRow("paper stands in for the page")
            << std::optional<PageInfo>() << 8.5 << 5.5 << QSizeF(425, 275);
        // A zero-sized page gives a zero rectangle for any selection.
        QTest::newRow("empty page") << pagePoints(0, 0) << 4.0 << 5.0 << QSizeF(0, 0);
    }
    void rectangle() {
        QFETCH(std::optional<PageInfo>, page);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSizeF, size);
        const PrintArea a = area(page, QStringLiteral("Letter"), false, width, height);
        QCOMPARE(a.rectangleSize(425, 550), size);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPrintArea)
#include "tst_print_area.moc"
