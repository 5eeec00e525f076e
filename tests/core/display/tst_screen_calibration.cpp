/*
 * Tests the calibration that turns a screen's pixel density into real sizes, and the store that
 * keeps one per screen. ScreenCalibration::reported starts from what the screen reports, while
 * fromCheck and checked come from a user matching a known length. Only the checked kind is
 * expected back from ScreenCalibrationStore. Each store test builds an IsolatedSettings before
 * writing, and damagedEntryLoadsAsNothing writes raw values under the keys the store reads.
 */
#include "display/screen_calibration.h"
#include "display/screen_calibration_store.h"
#include "display/screen_identity.h"
#include "test_environment.h"

#include <QSettings>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Identities made here share maker, model and serial, so they differ only by connector name or
// pixel size; storeKeepsEachScreensOwn relies on that to show that pixel size alone keeps entries
// apart.
ScreenIdentity screen(const QString& name, QSize pixels = {1920, 1080}) {
    return {name, QStringLiteral("Maker"), QStringLiteral("Model 24"), QStringLiteral("SN-1"), pixels};
}

} // namespace

class TestScreenCalibration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // A sound physical density becomes the logical density, as in the 24-inch row. Zero, NaN,
    // infinity and sizes such as 8 or 4000 fall back to the reported logical density, and a
    // logical density of 0 falls back to 96. A ratio of 0 is used as 1.
    void startsFromWhatTheScreenReports_data() {
        QTest::addColumn<double>("physical");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("logical");
        QTest::addColumn<double>("pixelsPerInch");
        QTest::addColumn<double>("usedRatio");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("a 24-inch full HD panel") << 91.79 << 1.0 << 96.0 << 91.79 << 1.0;
        QTest::newRow("a laptop at 150 %") << 104.0 << 1.5 << 96.0 << 104.0 << 1.5;
        QTest::newRow("no physical size") << 0.0 << 2.0 << 96.0 << 96.0 << 2.0;
        QTest::newRow("not a number") << nan << 1.0 << 120.0 << 120.0 << 1.0;
        QTest::newRow("an infinite density") << inf << 1.0 << 96.0 << 96.0 << 1.0;
        QTest::newRow("a projector's nonsense size") << 4000.0 << 1.0 << 96.0 << 96.0 << 1.0;
        QTest::newRow("a 75-inch 4K TV at 200 %") << 29.37 << 2.0 << 96.0 << 29.37 << 2.0;
        QTest::newRow("an 85-inch full HD TV") << 25.92 << 1.0 << 96.0 << 25.92 << 1.0;
        QTest::newRow("a screen reporting a wall's size") << 8.0 << 1.0 << 96.0 << 96.0 << 1.0;
        QTest::newRow("nothing sound at all") << 0.0 << 0.0 << 0.0 << 96.0 << 1.0;
    }
    // The device density is expected to be the logical one times the ratio used, e.g. 104 × 1.5 =
    // 156 for the laptop row. Nothing reported counts as checked.
    void startsFromWhatTheScreenReports() {
        QFETCH(double, physical);
        QFETCH(double, ratio);
        QFETCH(double, logical);
        QFETCH(double, pixelsPerInch);
        QFETCH(double, usedRatio);
        const ScreenCalibration reported = ScreenCalibration::reported({physical, ratio, logical});
        QCOMPARE(reported.logicalPixelsPerInch(), pixelsPerInch);
        QCOMPARE(reported.devicePixelRatio(), usedRatio);
        QCOMPARE(reported.devicePixelsPerInch(), pixelsPerInch * usedRatio);
        QVERIFY(!reported.isChecked());
    }

    // The span is the outline's length in logical pixels and inches is the real length it matches,
    // so the density is span over inches: 400 px over a 10 cm ruler of 3.937 in gives 101.6. The
    // card is the 85.60 mm width of an ID-1 card. A card dragged to 30 px gives about 8.9 and 800
    // px over 1 mm gives 20320, so both are refused.
    void fromACheck_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("inches");
        QTest::addColumn<double>("pixelsPerInch"); // 0: refused
        QTest::addColumn<QString>("message");
        const double card = 85.60 / 25.4;
        QTest::newRow("card at 96 px/in") << 96 * card << card << 96.0 << QString();
        QTest::newRow("card at 110.5 px/in") << 110.5 * card << card << 110.5 << QString();
        QTest::newRow("10 cm ruler") << 400.0 << 100 / 25.4 << 101.6 << QString();
        QTest::newRow("the least") << 12.0 << 1.0 << 12.0 << QString();
        QTest::newRow("card on a TV at 20 px/in") << 20 * card << card << 20.0 << QString();
        QTest::newRow("the most") << 1000.0 << 1.0 << 1000.0 << QString();
        const QString tooShort =
            QStringLiteral("The outline is too short for any screen: drag its edge out until it matches.");
        const QString tooLong =
            QStringLiteral("The outline is too long for any screen: drag its edge in until it matches.");
        // 12 and 1000 are both kept, so 11.9 and 1000.5 sit just outside the accepted range.
        QTest::newRow("just under the least") << 11.9 << 1.0 << 0.0 << tooShort;
        QTest::newRow("card dragged to 30 px") << 30.0 << card << 0.0 << tooShort;
        QTest::newRow("just over the most") << 1000.5 << 1.0 << 0.0 << tooLong;
        QTest::newRow("a ruler of 1 mm over 800 px") << 800.0 << 0.1 / 2.54 << 0.0 << tooLong;
        const QString noSpan = QStringLiteral("Drag the edge until the outline matches.");
        // A span of zero, below zero or NaN gets the same request to drag.
        QTest::newRow("no span") << 0.0 << card << 0.0 << noSpan;
        QTest::newRow("negative span") << -50.0 << card << 0.0 << noSpan;
        QTest::newRow("span not a number") << std::nan("") << card << 0.0 << noSpan;
        const QString noLength = QStringLiteral("Enter a length greater than 0.");
        // A length of zero or below has its own message even when the span is sound.
        QTest::newRow("no length") << 300.0 << 0.0 << 0.0 << noLength;
        QTest::newRow("negative length") << 300.0 << -2.0 << 0.0 << noLength;
    }
    void fromACheck() {
        QFETCH(double, span);
        QFETCH(double, inches);
        QFETCH(double, pixelsPerInch);
        QFETCH(QString, message);
        // The ratio 1.25 passes through unchanged, and a refused check carries a message but no
        // calibration.
        const ScreenCalibration::CheckOutcome outcome = ScreenCalibration::fromCheck(span, inches, 1.25);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.calibration.has_value(), pixelsPerInch > 0);
        if (!outcome.calibration)
            return;
        // Multiplying by the card's inches and dividing again need not give back the exact double,
        // hence the tolerance.
        QVERIFY(std::abs(outcome.calibration->logicalPixelsPerInch() - pixelsPerInch) < 1e-9);
        QCOMPARE(outcome.calibration->devicePixelRatio(), 1.25);
        QVERIFY(outcome.calibration->isChecked());
    }

    // A checked density is kept per device pixel, here 100 × 1.5 = 150, and is read at a new ratio
    // as 150 divided by that ratio.
    void holdsWhenTheScreenIsScaledAnew_data() {
        QTest::addColumn<double>("foundAt");
        QTest::addColumn<double>("shownAt");
        QTest::addColumn<double>("pixelsPerInch");
        // 100 logical px/in at 1.5 is a 150 device px/in panel.
        QTest::newRow("same ratio") << 1.5 << 1.5 << 100.0;
        QTest::newRow("scaled to 100 %") << 1.5 << 1.0 << 150.0;
        QTest::newRow("scaled to 200 %") << 1.5 << 2.0 << 75.0;
        QTest::newRow("an unsound ratio counts as 1") << 1.5 << 0.0 << 150.0;
    }
    void holdsWhenTheScreenIsScaledAnew() {
        QFETCH(double, foundAt);
        QFETCH(double, shownAt);
        QFETCH(double, pixelsPerInch);
        const std::optional<ScreenCalibration> calibration = ScreenCalibration::checked(100, foundAt);
        QVERIFY(calibration);
        QCOMPARE(calibration->devicePixelsPerInch(), 150.0);
        QCOMPARE(calibration->logicalPixelsPerInchAt(shownAt), pixelsPerInch);
    }

    // The viewer draws zoom × layout DPI logical px per inch, which the screen
    // shows as that times its ratio in device pixels.
    void actualSizeZoom_data() {
        // The zoom is the device density over layout DPI times ratio: 220 / (96 × 2) is about
        // 1.146, and 144 / (72 × 1) = 2.
        QTest::addColumn<double>("devicePixelsPerInch");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("layoutDpi");
        QTest::addColumn<double>("zoom");
        QTest::newRow("96 px/in at 1") << 96.0 << 1.0 << 96.0 << 1.0;
        QTest::newRow("120 px/in at 1") << 120.0 << 1.0 << 96.0 << 1.25;
        QTest::newRow("144 px/in at 1.5") << 144.0 << 1.5 << 96.0 << 1.0;
        QTest::newRow("180 px/in at 1.5") << 180.0 << 1.5 << 96.0 << 1.25;
        QTest::newRow("220 px/in at 2") << 220.0 << 2.0 << 96.0 << 220.0 / 192.0;
        QTest::newRow("144 px/in at 2") << 144.0 << 2.0 << 96.0 << 0.75;
        QTest::newRow("144 px/in at 1, laid out at 72") << 144.0 << 1.0 << 72.0 << 2.0;
        QTest::newRow("an unsound layout counts as 96") << 96.0 << 1.0 << 0.0 << 1.0;
    }
    void actualSizeZoom() {
        QFETCH(double, devicePixelsPerInch);
        QFETCH(double, ratio);
        QFETCH(double, layoutDpi);
        QFETCH(double, zoom);
        // Found at another ratio than it is shown at: the panel's density is what counts.
        const std::optional<ScreenCalibration> calibration =
            ScreenCalibration::checked(devicePixelsPerInch, 1.0);
        QVERIFY(calibration);
        // The :: is needed because an unqualified name would find this slot of the same name
        // first.
        const double found = ::actualSizeZoom(*calibration, ratio, layoutDpi);
        // The message prints the found zoom to 17 significant digits, so a failure shows the exact
        // double.
        QVERIFY2(std::abs(found - zoom) < 1e-12, qPrintable(QString::number(found, 'g', 17)));
        const double layout = layoutDpi > 0 ? layoutDpi : 96;
        // Multiplying back by layout and ratio must give the device density again, so at this zoom
        // an inch is drawn as an inch.
        QVERIFY(std::abs(found * layout * ratio - devicePixelsPerInch) < 1e-9);
    }

    // left and right differ by connector and sameButLarger only by pixel size, and none of them
    // loads another's calibration.
    void storeKeepsEachScreensOwn() {
        TestSupport::IsolatedSettings settings;
        const ScreenIdentity left = screen(QStringLiteral("DP-1"));
        const ScreenIdentity right = screen(QStringLiteral("DP-2"));
        const ScreenIdentity sameButLarger = screen(QStringLiteral("DP-1"), {2560, 1440});
        QVERIFY(!ScreenCalibrationStore::load(left));

        const std::optional<ScreenCalibration> leftSize = ScreenCalibration::checked(101.25, 1.0);
        const std::optional<ScreenCalibration> rightSize = ScreenCalibration::checked(137.5, 1.5);
        QVERIFY(leftSize && rightSize);
        ScreenCalibrationStore::save(left, *leftSize);
        ScreenCalibrationStore::save(right, *rightSize);
        QCOMPARE(ScreenCalibrationStore::load(left), leftSize);
        QCOMPARE(ScreenCalibrationStore::load(right), rightSize);
        QVERIFY(!ScreenCalibrationStore::load(sameButLarger));

        // A new check replaces the old one; removing one leaves the other.
        const std::optional<ScreenCalibration> again = ScreenCalibration::checked(99.0, 1.0);
        ScreenCalibrationStore::save(left, *again);
        QCOMPARE(ScreenCalibrationStore::load(left), again);
        ScreenCalibrationStore::remove(left);
        QVERIFY(!ScreenCalibrationStore::load(left));
        QCOMPARE(ScreenCalibrationStore::load(right), rightSize);

        // The screen's own word is not kept.
        ScreenCalibrationStore::save(left, ScreenCalibration::reported({110, 1, 96}));
        // The entry for left was removed just above, so the reported calibration saved here does
        // not come back.
        QVERIFY(!ScreenCalibrationStore::load(left));
    }

    // German formats decimals with a comma by default, yet the raw value must still read "101.25".
    void storedNumbersDoNotDependOnTheLocale() {
        TestSupport::IsolatedSettings settings;
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const ScreenIdentity left = screen(QStringLiteral("DP-1"));
        ScreenCalibrationStore::save(left, *ScreenCalibration::checked(101.25, 1.5));
        const QString group = QStringLiteral("screen_calibration/") + left.settingsKey();
        const QString written = QSettings().value(group + QStringLiteral("/pixels_per_inch")).toString();
        // The locale is restored before the comparisons because a failed QCOMPARE returns from the
        // slot, which would leave the German default in force for later tests.
        QLocale::setDefault(before);
        QCOMPARE(written, QStringLiteral("101.25"));
        QCOMPARE(ScreenCalibrationStore::load(left), ScreenCalibration::checked(101.25, 1.5));
    }

    // Each row is a value the store must refuse: unparsable or empty text, a decimal comma,
    // densities of 8 and 5000, or a ratio that is missing, zero or infinite.
    void damagedEntryLoadsAsNothing_data() {
        QTest::addColumn<QVariant>("pixelsPerInch");
        QTest::addColumn<QVariant>("ratio");
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("1.0"));
        QTest::newRow("empty") << QVariant(QString()) << QVariant(QStringLiteral("1.0"));
        QTest::newRow("a decimal comma")
            << QVariant(QStringLiteral("101,5")) << QVariant(QStringLiteral("1.0"));
        QTest::newRow("below any screen")
            << QVariant(QStringLiteral("8.0")) << QVariant(QStringLiteral("1.0"));
        QTest::newRow("above any screen")
            << QVariant(QStringLiteral("5000.0")) << QVariant(QStringLiteral("1.0"));
        QTest::newRow("no ratio") << QVariant(QStringLiteral("101.0")) << QVariant();
        QTest::newRow("a zero ratio") << QVariant(QStringLiteral("101.0")) << QVariant(QStringLiteral("0.0"));
        QTest::newRow("an infinite ratio")
            << QVariant(QStringLiteral("101.0")) << QVariant(QStringLiteral("inf"));
    }
    void damagedEntryLoadsAsNothing() {
        QFETCH(QVariant, pixelsPerInch);
        QFETCH(QVariant, ratio);
        TestSupport::IsolatedSettings settings;
        const ScreenIdentity left = screen(QStringLiteral("DP-1"));
        const QString group = QStringLiteral("screen_calibration/") + left.settingsKey();
        {
            // The block ends this QSettings object, so its writes are synced before the store
            // reads them.
            QSettings raw;
            raw.setValue(group + QStringLiteral("/pixels_per_inch"), pixelsPerInch);
            // An invalid ratio leaves the key unwritten, which gives the "no ratio" row.
            if (ratio.isValid())
                raw.setValue(group + QStringLiteral("/device_pixel_ratio"), ratio);
        }
        TestSupport::DiagnosticCapture console;
        QVERIFY(!ScreenCalibrationStore::load(left));
        // Exactly one line is expected, and it names the screen by its connector name.
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral(
                     "The stored size of screen DP-1 is damaged; it shows at its reported size.")});
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestScreenCalibration)
#include "tst_screen_calibration.moc"
