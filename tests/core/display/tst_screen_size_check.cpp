/*
 * Tests the interactive check in which the user drags an outline until it matches a card or a
 * ruler held to the screen. A ScreenSizeCheck is built from a screen identity, the calibration in
 * use and the ratio it is shown at. Its span is the outline's length in logical pixels and
 * lengthInches is the real length it should match. The outcome, message, readout and whether it
 * can save all follow from span over lengthInches, and save writes to ScreenCalibrationStore and
 * emits saved.
 */
#include "display/screen_calibration_store.h"
#include "display/screen_size_check.h"
#include "test_environment.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The card's 85.60 mm width in inches, about 3.370.
constexpr double cardInches = 85.60 / 25.4;

// Every call must give an equal identity, because saveKeepsTheCheckForThisScreen saves under one
// call and loads under another.
ScreenIdentity laptop() {
    return {
        QStringLiteral("eDP-1"), QStringLiteral("BOE"), QStringLiteral("0x095F"), QString(), {2256, 1504}};
}

// The densities passed here are sound, so the calibration uses them as its logical density at the
// given ratio, and 96 is never reached.
ScreenCalibration reportedAt(double pixelsPerInch, double ratio) {
    return ScreenCalibration::reported({pixelsPerInch, ratio, 96});
}

// Spans come from products and quotients of the card's inches, so they are compared within 1e-9
// rather than exactly.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestScreenSizeCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // The outline starts at the density in use at the shown ratio: 200 device px/in found at 1 is
    // 100 logical px/in at 2, so the card spans 100 × 3.370 = 337.0 px.
    void cardStartsAtThePresentSize_data() {
        QTest::addColumn<double>("pixelsPerInch");
        QTest::addColumn<double>("foundAt");
        QTest::addColumn<double>("shownAt");
        QTest::addColumn<double>("startsAt"); // logical px/in at the ratio shown
        QTest::newRow("reported at 1") << 96.0 << 1.0 << 1.0 << 96.0;
        QTest::newRow("reported at 1.5") << 134.0 << 1.5 << 1.5 << 134.0;
        QTest::newRow("found at 1, shown at 2") << 200.0 << 1.0 << 2.0 << 100.0;
    }
    void cardStartsAtThePresentSize() {
        QFETCH(double, pixelsPerInch);
        QFETCH(double, foundAt);
        QFETCH(double, shownAt);
        QFETCH(double, startsAt);
        ScreenSizeCheck check(laptop(), reportedAt(pixelsPerInch, foundAt), shownAt);
        QCOMPARE(check.reference(), ScreenSizeCheck::Reference::Card);
        QVERIFY(near(check.lengthInches(), cardInches));
        QVERIFY(near(check.span(), startsAt * cardInches));
        QVERIFY(near(check.cardOutline().width(), startsAt * cardInches));
        // The outline's height is the card's 53.98 mm at the same density.
        QVERIFY(near(check.cardOutline().height(), startsAt * 53.98 / 25.4));
        QVERIFY(check.canSave());
        QCOMPARE(check.message(), QString());
        // The readout gives the density to one decimal, e.g. "100.0 pixels per inch".
        QCOMPARE(check.readoutText(), QString::number(startsAt, 'f', 1) + QStringLiteral(" pixels per inch"));
    }

    // A step moves the edge one device pixel, or ten when coarse, and the span changes by that
    // over the ratio in logical pixels: two coarse steps left at 2 give -20 / 2 = -10.
    void arrowKeysMoveTheEdgeByDevicePixels_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("coarse");
        QTest::addColumn<double>("moved"); // logical px
        QTest::newRow("right at 1") << 1.0 << 1 << false << 1.0;
        QTest::newRow("left three at 1") << 1.0 << -3 << false << -3.0;
        QTest::newRow("right at 2") << 2.0 << 1 << false << 0.5;
        QTest::newRow("coarse right at 1.5") << 1.5 << 1 << true << 10 / 1.5;
        QTest::newRow("coarse left at 2") << 2.0 << -2 << true << -10.0;
    }
    void arrowKeysMoveTheEdgeByDevicePixels() {
        QFETCH(double, ratio);
        QFETCH(int, steps);
        QFETCH(bool, coarse);
        QFETCH(double, moved);
        ScreenSizeCheck check(laptop(), reportedAt(100, ratio), ratio);
        QSignalSpy changed(&check, &ScreenSizeCheck::changed);
        const double before = check.span();
        check.nudge(steps, coarse);
        QVERIFY(near(check.span() - before, moved));
        // A nudge of several steps emits changed only once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(near(check.outcome().calibration->logicalPixelsPerInch(), (before + moved) / cardInches));
    }

    // On the card, 11 and 1001 px/in lie just outside the range a check can keep.
    void anOutlineNoScreenShowsIsRefused_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<QString>("message");
        QTest::newRow("dragged to nothing") << 0.0 << "Drag the edge until the outline matches.";
        QTest::newRow("far too short")
            << 11.0 * cardInches
            << "The outline is too short for any screen: drag its edge out until it matches.";
        QTest::newRow("far too long")
            << 1001.0 * cardInches
            << "The outline is too long for any screen: drag its edge in until it matches.";
    }
    void anOutlineNoScreenShowsIsRefused() {
        QFETCH(double, span);
        QFETCH(QString, message);
        TestSupport::IsolatedSettings settings;
        ScreenSizeCheck check(laptop(), reportedAt(96, 1), 1);
        QSignalSpy saved(&check, &ScreenSizeCheck::saved);
        check.setSpan(span);
        QVERIFY(!check.canSave());
        QCOMPARE(check.message(), message);
        QCOMPARE(check.readoutText(), QString());
        // A refused save returns false, emits nothing and leaves the store without an entry.
        QVERIFY(!check.save());
        QCOMPARE(saved.count(), 0);
        QVERIFY(!ScreenCalibrationStore::load(laptop()));
        // A drag never goes below nothing.
        check.setSpan(-40);
        QCOMPARE(check.span(), 0.0);
    }

    // Switching the reference keeps the density matched so far and redraws the span for the new
    // length: 110 px/in over the default 10 cm ruler is about 433.1 px.
    void switchingKeepsTheSizeMatchedSoFar() {
        ScreenSizeCheck check(laptop(), reportedAt(96, 1), 1);
        check.setSpan(110 * cardInches); // the card matched at 110 px/in
        check.setReference(ScreenSizeCheck::Reference::Ruler);
        QCOMPARE(check.rulerUnit(), ScreenSizeCheck::RulerUnit::Centimetres);
        QCOMPARE(check.rulerLengthText(), QStringLiteral("10"));
        QVERIFY(near(check.lengthInches(), 100 / 25.4));
        QVERIFY(near(check.span(), 110 * 100 / 25.4));
        // A ruler's outline has no height.
        QCOMPARE(check.cardOutline(), QSizeF(check.span(), 0));
        // The text "10" is kept, so the unit change makes the length 10 in and the span 1100.
        check.setRulerUnit(ScreenSizeCheck::RulerUnit::Inches);
        QVERIFY(near(check.span(), 1100));
        check.setRulerLengthText(QStringLiteral("4"));
        QVERIFY(near(check.span(), 440));
        check.setSpan(480); // the ruler says 120 px/in
        // 480 px over 4 in is 120 px/in, which the card keeps when it comes back.
        check.setReference(ScreenSizeCheck::Reference::Card);
        QVERIFY(near(check.span(), 120 * cardInches));
        QVERIFY(near(check.outcome().calibration->logicalPixelsPerInch(), 120));
    }

    // Text is trimmed and may use a decimal comma; empty text, words, zero, negatives and a value
    // too large for a double are refused, with a length of 0.
    void typedRulerLength_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("inches"); // 0: refused
        QTest::newRow("whole") << "15" << 150 / 25.4;
        QTest::newRow("decimal point") << " 12.5 " << 125 / 25.4;
        QTest::newRow("decimal comma") << "12,5" << 125 / 25.4;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("words") << "ten" << 0.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-3" << 0.0;
        QTest::newRow("too large to be a number") << "1e999" << 0.0;
    }
    void typedRulerLength() {
        QFETCH(QString, text);
        QFETCH(double, inches);
        ScreenSizeCheck check(laptop(), reportedAt(96, 1), 1);
        check.setReference(ScreenSizeCheck::Reference::Ruler);
        const double before = check.span();
        check.setRulerLengthText(text);
        // The text stays as typed even when it is refused.
        QCOMPARE(check.rulerLengthText(), text);
        QVERIFY(near(check.lengthInches(), inches));
        QCOMPARE(check.canSave(), inches > 0);
        if (inches > 0) {
            QVERIFY(near(check.span(), 96 * inches)); // drawn at the size so far
            QCOMPARE(check.message(), QString());
        } else {
            QCOMPARE(check.span(), before); // the outline stays until a length is there
            QCOMPARE(check.message(), QStringLiteral("Enter the ruler length, a number greater than 0."));
        }
    }

    void saveKeepsTheCheckForThisScreen() {
        TestSupport::IsolatedSettings settings;
        const ScreenIdentity other{QStringLiteral("HDMI-1"),
                                   QStringLiteral("Epson"),
                                   QStringLiteral("EF-100"),
                                   QString(),
                                   {1280, 800}};
        // The calibration is found at ratio 1.5, which is stored with the matched 130 px/in.
        ScreenSizeCheck check(laptop(), reportedAt(96, 1.5), 1.5);
        QSignalSpy saved(&check, &ScreenSizeCheck::saved);
        check.setSpan(130 * cardInches);
        QVERIFY(check.save());
        QCOMPARE(saved.count(), 1);
        // The saved signal carries the calibration as its first argument.
        const auto calibration = saved.at(0).at(0).value<ScreenCalibration>();
        QVERIFY(calibration.isChecked());
        QVERIFY(near(calibration.logicalPixelsPerInch(), 130));
        QCOMPARE(calibration.devicePixelRatio(), 1.5);
        QCOMPARE(ScreenCalibrationStore::load(laptop()), calibration);
        QVERIFY(!ScreenCalibrationStore::load(other));

        // The next check of the screen starts from what was kept.
        ScreenSizeCheck next(laptop(), *ScreenCalibrationStore::load(laptop()), 1.5);
        // Shown at the same ratio, the kept 130 px/in gives the same span again.
        QVERIFY(near(next.span(), 130 * cardInches));
    }
};

QTEST_GUILESS_MAIN(TestScreenSizeCheck)
#include "tst_screen_size_check.moc"
