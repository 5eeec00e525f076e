#include "components/app_styles.h"
#include "components/app_text.h"
#include "test_environment.h"

#include <QFontInfo>
#include <QTest>

class TestAppText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY(AppStyles::loadFonts());
    }

    void shorthandStyles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("color");
        QTest::newRow("body") << "body" << 14 << 500 << AppColors::darkText;
        QTest::newRow("body merged with a heading colour") << "body-navy" << 14 << 700 << AppColors::navy;
        QTest::newRow("h3") << "h3" << 16 << 500 << AppColors::darkText;
        QTest::newRow("caption label is orange and semi-bold") << "caption" << 12 << 600 << AppColors::orange;
    }

    void shorthandStyles() {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(QColor, color);
        std::unique_ptr<AppText> text;
        if (kind == QLatin1String("body"))
            text.reset(AppText::body("Hello"));
        else if (kind == QLatin1String("body-navy"))
            text.reset(AppText::body("Hello", {std::nullopt, 700, AppColors::navy}));
        else if (kind == QLatin1String("h3"))
            text.reset(AppText::h3("Hello"));
        else
            text.reset(AppText::caption("Hello"));
        QCOMPARE(text->font().pixelSize(), size);
        QCOMPARE(text->font().weight(), weight);
        QCOMPARE(text->palette().color(QPalette::WindowText), color);
        QCOMPARE(QFontInfo(text->font()).family(), QStringLiteral("Montserrat"));
    }

    void sharedCaptionStaysLight() {
        AppText::caption("label");
        QCOMPARE(AppStyles::caption().weight, 400);
        QCOMPARE(*AppStyles::caption().color, AppColors::lightText);
    }
};

QTEST_MAIN(TestAppText)
#include "tst_app_text.moc"
