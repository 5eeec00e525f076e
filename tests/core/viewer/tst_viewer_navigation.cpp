/*
 * Tests ViewerNavigation's pure helpers. stepZoom moves in 25 % steps, clamped to 50 % and 300 %.
 * zoomPercentText rounds a level to a whole percent. parsePageInput accepts only a plain decimal
 * page from 1 to the page count. Each helper is checked on its own through table rows.
 */
#include "viewer/viewer_navigation.h"

#include <QTest>

class TestViewerNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoomSteps_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("in from 100") << 1.0 << 1 << 1.25 << "125%";
        QTest::newRow("out from 100") << 1.0 << -1 << 0.75 << "75%";
        QTest::newRow("out stops at 50") << 0.5 << -1 << 0.5 << "50%";
        QTest::newRow("in stops at 300") << 3.0 << 1 << 3.0 << "300%";
        // 2.9 is not on the 25 % grid, and a step in still stops at 3.0.
        QTest::newRow("in near the top") << 2.9 << 1 << 3.0 << "300%";
        // 0.6 - 0.25 would be 0.35, below the limit, so the result is held at 0.5.
        QTest::newRow("out near the bottom") << 0.6 << -1 << 0.5 << "50%";
    }
    void zoomSteps() {
        QFETCH(double, from);
        QFETCH(int, direction);
        QFETCH(double, to);
        QFETCH(QString, text);
        const double level = ViewerNavigation::stepZoom(from, direction);
        QCOMPARE(level, to);
        QCOMPARE(ViewerNavigation::zoomPercentText(level), text);
    }

    // From 100 %, eight steps in reach 300 % and two steps out reach 50 %,
    // through every 25 % step.
    void zoomWalk() {
        double level = 1.0;
        QStringList seen;
        // Nine steps, so the last one shows the level staying at 300 %.
        for (int i = 0; i < 9; ++i) {
            level = ViewerNavigation::stepZoom(level, +1);
            seen << ViewerNavigation::zoomPercentText(level);
        }
        QCOMPARE(seen, (QStringList{"125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%", "300%"}));
        level = 1.0;
        // The third step out from 1.0 is clamped, leaving 0.5.
        for (int i = 0; i < 3; ++i)
            level = ViewerNavigation::stepZoom(level, -1);
        QCOMPARE(level, 0.5);
    }

    void zoomText_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounds down") << 1.004 << "100%";
        // 0.125 is 12.5 %, which rounds up to 13 %.
        QTest::newRow("rounds half up") << 0.125 << "13%";
        QTest::newRow("odd level") << 0.333 << "33%";
    }
    void zoomText() {
        QFETCH(double, level);
        QFETCH(QString, text);
        QCOMPARE(ViewerNavigation::zoomPercentText(level), text);
    }

    void pageInput_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page"); // 0: refused
        QTest::newRow("first") << "1" << 12 << 1;
        QTest::newRow("last") << "12" << 12 << 12;
        QTest::newRow("middle") << "7" << 12 << 7;
        // Zero, negatives, numbers above the count, fractions and hexadecimal are refused; only
        // plain decimals from 1 to the count pass.
        QTest::newRow("zero") << "0" << 12 << 0;
        QTest::newRow("above the count") << "13" << 12 << 0;
        QTest::newRow("negative") << "-1" << 12 << 0;
        QTest::newRow("further below") << "-3" << 5 << 0;
        QTest::newRow("one above the count") << "6" << 5 << 0;
        QTest::newRow("last of five") << "5" << 5 << 5;
        QTest::newRow("letters") << "abc" << 12 << 0;
        QTest::newRow("empty") << "" << 12 << 0;
        QTest::newRow("fraction") << "2.5" << 12 << 0;
        QTest::newRow("hexadecimal") << "0x5" << 12 << 0;
        QTest::newRow("one-page document") << "2" << 1 << 0;
    }
    void pageInput() {
        QFETCH(QString, text);
        QFETCH(int, total);
        QFETCH(int, page);
        const std::optional<int> parsed = ViewerNavigation::parsePageInput(text, total);
        // A refused input is an empty optional, which value_or turns into 0 to match the column.
        QCOMPARE(parsed.value_or(0), page);
    }
};

QTEST_GUILESS_MAIN(TestViewerNavigation)
#include "tst_viewer_navigation.moc"
