/*
 * Checks AppText labels. Each shorthand must give the right pixel size, weight, colour and
 * Montserrat family, and any text, markup included, must show as plain text with the size hint of
 * a plain QLabel. Making a caption must leave the shared caption style as it was. initTestCase
 * loads the bundled fonts first, because the family check depends on them.
 */
#include "components/app_styles.h"
#include "components/app_text.h"
#include "test_environment.h"

#include <QFontInfo>
#include <QLabel>
#include <QTest>

class TestAppText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without the bundled fonts, QFontInfo would report a fallback family and every family check
    // would fail.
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
        // The override merges into body: nullopt keeps body's 14 px, while 700 and navy replace
        // 500 and dark text.
        QTest::newRow("body merged with a heading colour") << "body-navy" << 14 << 700 << AppColors::navy;
        QTest::newRow("h3") << "h3" << 16 << 500 << AppColors::darkText;
        // The caption label expects 600 and orange, but sharedCaptionStaysLight expects the shared
        // style at 400 and light text, so caption() must set these on the label alone.
        QTest::newRow("caption label is orange and semi-bold") << "caption" << 12 << 600 << AppColors::orange;
    }

    void shorthandStyles() {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(QColor, color);
        std::unique_ptr<AppText> text;
        // Any kind not matched here, "caption" included, falls through to caption().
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
        // WindowText is the palette role a QLabel draws its text in.
        QCOMPARE(text->palette().color(QPalette::WindowText), color);
        // QFontInfo gives the family actually resolved, not the one requested.
        QCOMPARE(QFontInfo(text->font()).family(), QStringLiteral("Montserrat"));
    }

    void textThatLooksLikeMarkupIsShownAsItIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("body, bold markup") << "body"
                                           << "<b>Pattern</b> for <i>sizes</i> 8-16";
        QTest::newRow("h3, a link") << "h3"
                                    << "<a href=\"https://x.test\">Click</a>";
        QTest::newRow("caption, entity") << "caption"
                                         << "Tom &amp; Jerry";
        // "plain" goes to the constructor with AppStyles::h2().
        QTest::newRow("constructor, image") << "plain"
                                            << "<img src=\"x.png\"> cover";
    }
    void textThatLooksLikeMarkupIsShownAsItIs() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        std::unique_ptr<AppText> label;
        if (kind == QLatin1String("body"))
            label.reset(AppText::body(text));
        else if (kind == QLatin1String("h3"))
            label.reset(AppText::h3(text));
        else if (kind == QLatin1String("caption"))
            label.reset(AppText::caption(text));
        else
            label.reset(new AppText(text, AppStyles::h2()));
        // With AutoText, a label would detect these strings as rich text and render the markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
        // As wide as the characters themselves, not as what they would mark up.
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(label->font());
        plain.setText(text);
        // A label that rendered markup would measure its rendered output, so a plain QLabel with
        // the same font gives the expected hint.
        QCOMPARE(label->sizeHint(), plain.sizeHint());
        // For example, "Tom &amp; Jerry" must be at least as wide as all 15 characters, entity
        // included.
        QVERIFY(label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(text));
    }

    void sharedCaptionStaysLight() {
        AppText::caption("label");
        // Making the caption above must not have written its 600 and orange back into the shared
        // style.
        QCOMPARE(AppStyles::caption().weight, 400);
        QCOMPARE(*AppStyles::caption().color, AppColors::lightText);
    }
};

QTEST_MAIN(TestAppText)
#include "tst_app_text.moc"
