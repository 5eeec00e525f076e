/*
 * Tests compareVersions on dotted version strings through a QtTest data table. Each row gives two
 * strings and the expected result, -1, 0 or 1, and compare() checks it in both argument orders.
 * The rows fix how parts are read: they compare as numbers, a missing part counts as 0, parts
 * after the third are ignored, and a part that is not a plain signed number, such as "x" or
 * "3-beta", counts as 0.
 */
#include "utils/version_utils.h"

#include <QTest>

class TestVersionUtils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compare_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers, not text") << "1.2.3"
                                           << "1.2.10" << -1;
        QTest::newRow("minor decides") << "1.10"
                                       << "1.9.9" << 1;
        QTest::newRow("missing part is 0") << "2.0"
                                           << "2.0.0" << 0;
        QTest::newRow("fourth part ignored") << "1.2.3.9"
                                             << "1.2.3.1" << 0;
        QTest::newRow("empty first") << ""
                                     << "9.9.9" << 0;
        QTest::newRow("empty second") << "1.0.0"
                                      << "" << 0;
        QTest::newRow("a suffix turns that number into 0") << "1.2.3-beta"
                                                 << "1.2.1" << -1;
        QTest::newRow("equal") << "1.4.2"
                               << "1.4.2" << 0;
        QTest::newRow("major decides") << "2.0.0"
                                       << "10.0.0" << -1;
        QTest::newRow("signed part") << "1.+2.0"
                                     << "1.1.0" << 1;
        QTest::newRow("negative part") << "1.-1"
                                       << "1.0" << -1;
        QTest::newRow("letters are 0") << "1.x.5"
                                       << "1.0.4" << 1;
        QTest::newRow("leading zeros") << "1.02.0"
                                       << "1.2.0" << 0;
    }
    void compare() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(first, second), expected);
        // Swapping the arguments must flip the sign, except that any comparison with an empty
        // string gives 0 in both orders, as the two empty rows expect.
        QCOMPARE(compareVersions(second, first), first.isEmpty() || second.isEmpty() ? 0 : -expected);
    }
};

QTEST_GUILESS_MAIN(TestVersionUtils)
#include "tst_version_utils.moc"
