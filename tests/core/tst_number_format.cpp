/*
 * Checks the two number formatters: formatNumber for console text, with shortest round-trip
 * digits, and formatPdfNumber for PDF content, which never uses an exponent; neither may follow
 * the user's locale.
 */
#include "pdf/content_operands.h"
#include "utils/number_format.h"

#include <QTest>

#include <clocale>

class TestNumberFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void consoleForm_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Whole values keep ".0" in console form but drop it in PDF form, 612.0 against 612.
        QTest::newRow("whole") << 612.0 << "612.0";
        QTest::newRow("fraction") << 595.44 << "595.44";
        QTest::newRow("inches") << 8.5 << "8.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative") << -36.0 << "-36.0";
        // 0.1 + 0.2 is not exactly 0.3, so all 17 significant digits are needed to read the same
        // double back.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        // 792 / 3 is exactly 264, so it prints as a whole number.
        QTest::newRow("third") << 792.0 / 3.0 << "264.0";
        QTest::newRow("large") << 1e15 << "1e+15";
    }
    void consoleForm() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatNumber(value), expected);
    }

    void pdfFormHasNoExponent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 612.0 << "612";
        QTest::newRow("fraction") << 595.44 << "595.44";
        QTest::newRow("tiny") << 1e-7 << "0.0000001";
        // Negative zero loses its sign in PDF form.
        QTest::newRow("negative zero") << -0.0 << "0";
        // 1e15 gives "1e+15" on the console but all 16 digits in PDF form.
        QTest::newRow("large") << 1e15 << "1000000000000000";
    }
    void pdfFormHasNoExponent() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(formatPdfNumber(value)), expected);
    }

    void ignoresTheUserLocale() {
        // German uses a decimal comma; both the C locale and Qt's default are changed, then
        // restored at the end, which a failed comparison skips.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(formatNumber(8.5), QStringLiteral("8.5"));
        QCOMPARE(QString::fromStdString(formatPdfNumber(8.5)), QStringLiteral("8.5"));
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
};

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_number_format.moc"
