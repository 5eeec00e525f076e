/*
 * Tests PrimaryButton and SecondaryButton through BaseButton. A table of enabled and loading
 * combinations checks clickability, fill, caption and spinner colours, whether mouse clicks and
 * direct click() calls run the action, and what the grabbed image shows. Further cases cover an
 * action that replaces itself while running, upper-case captions, the width an icon adds and
 * toggling loading. Pixel offsets are scaled by the image's device pixel ratio so the checks hold
 * at any ratio, and fonts are loaded first because size hints are compared with font metrics.
 */
#include "components/app_styles.h"
#include "components/primary_button.h"
#include "components/secondary_button.h"
#include "test_environment.h"

#include <QSignalSpy>
#include <QTest>

// How a button looks and answers in each state: drawn, clicked, measured.
class TestButtons : public QObject {
    Q_OBJECT

    static QColor pixelAt(const QImage& image, QPoint point) { return image.pixelColor(point); }
    // Both bounds are inclusive, because QRect's right() and bottom() are the last column and row;
    // only exact colour matches count.
    static int countPixels(const QImage& image, const QRect& area, const QColor& color) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == color)
                    ++count;
        return count;
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY(AppStyles::loadFonts());
    }

    // An action that replaces itself keeps running on what it captured (the
    // running function is not destroyed under it; AddressSanitizer would see that).
    void actionMayReplaceItselfWhileItRuns() {
        PrimaryButton button({.label = QStringLiteral("Open")});
        QStringList ran;
        const QString first = QStringLiteral("first action, long enough to live on the heap");
        button.setAction([&button, &ran, first] {
            // This replaces the action that is running, and first is read afterwards, so the
            // button must keep the running callable alive until it returns.
            button.setAction([&ran] { ran << QStringLiteral("second"); });
            ran << first; // a capture of the replaced action
        });
        button.resize(button.sizeHint());
        // The first click runs the first action, which installs the second; the second click runs
        // only the second action.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(ran, (QStringList{first, QStringLiteral("second")}));
    }

    void states_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("caption");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QColor>("spinnerColor");

        const QColor navy = AppColors::navy, white = AppColors::white, grey = AppColors::grey;
        const QColor green = AppColors::green;
        QTest::newRow("primary ready")
            << "primary" << true << false << true << navy << white << false << QColor();
        QTest::newRow("primary disabled turns white")
            << "primary" << false << false << false << white << grey << false << QColor();
        // Loading makes the button unclickable even when enabled; the fill turns white, the
        // caption grey and the spinner white.
        QTest::newRow("primary loading ignores clicks")
            << "primary" << true << true << false << white << grey << true << white;
        QTest::newRow("primary loading and disabled: grey spinner")
            << "primary" << false << true << false << white << grey << true << grey;
        // disabledFillColor keeps the fill navy while loading, and the spinner is still white.
        QTest::newRow("sign-in button stays navy while loading")
            << "primary-navy" << true << true << false << navy << grey << true << white;
        QTest::newRow("secondary ready")
            << "secondary" << true << false << true << green << white << false << QColor();
        QTest::newRow("secondary disabled")
            << "secondary" << false << false << false << white << grey << false << QColor();
    }

    void states() {
        QFETCH(QString, kind);
        QFETCH(bool, enabled);
        QFETCH(bool, loading);
        QFETCH(bool, clickable);
        QFETCH(QColor, fill);
        QFETCH(QColor, caption);
        QFETCH(bool, spinner);
        QFETCH(QColor, spinnerColor);

        int clicks = 0;
        const auto action = [&clicks] { ++clicks; };
        std::unique_ptr<BaseButton> button;
        // Any kind except "secondary" builds a PrimaryButton; only "primary-navy" sets
        // disabledFillColor.
        if (kind == QLatin1String("secondary"))
            button = std::make_unique<SecondaryButton>(SecondaryButton::Options{
                .label = "Login", .action = action, .enabled = enabled, .loading = loading});
        else
            button = std::make_unique<PrimaryButton>(PrimaryButton::Options{
                .label = "Login",
                .action = action,
                .enabled = enabled,
                .loading = loading,
                .disabledFillColor =
                    kind == QLatin1String("primary-navy") ? std::optional(AppColors::navy) : std::nullopt});
        button->resize(button->sizeHint());
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));

        QCOMPARE(button->isClickable(), clickable);
        QCOMPARE(button->currentFillColor(), fill);
        QCOMPARE(button->captionColor(), caption);
        QCOMPARE(button->showsSpinner(), spinner);
        if (spinner)
            QCOMPARE(button->spinnerColor(), spinnerColor);

        // A mouse click on a disabled widget delivers no click.
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(clicks, clickable ? 1 : 0);
        // A direct click() bypasses the disabled widget: the action still must not run.
        button->click();
        QCOMPARE(clicks, clickable ? 2 : 0);

        // What is drawn: the fill beside the content, and the spinner in its colour.
        const QImage image = button->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // Sampled 8 logical pixels in from the left at mid-height, clear of the caption; at ratio
        // 2 that is image x 16.
        QCOMPARE(pixelAt(image, QPoint(qRound(8 * dpr), image.height() / 2)).rgb(), fill.rgb());
        // A spinner drawn in the fill's colour cannot be told from the background, so the
        // white-on-white loading row skips the pixel count.
        if (spinner && spinnerColor != fill) {
            // A 24 by 24 logical square at the centre, scaled by the ratio.
            const QRect centre(image.width() / 2 - qRound(12 * dpr), image.height() / 2 - qRound(12 * dpr),
                               qRound(24 * dpr), qRound(24 * dpr));
            const int spinnerPixels = countPixels(image, centre, spinnerColor);
            QVERIFY2(spinnerPixels > 10, qPrintable(QString::number(spinnerPixels)));
        }
    }

    void captionIsUpperCase() {
        PrimaryButton button({.label = "Login"});
        QCOMPARE(button.caption(), QStringLiteral("LOGIN"));
        QCOMPARE(button.text(), QStringLiteral("LOGIN"));
        button.setLabel("Print page");
        QCOMPARE(button.caption(), QStringLiteral("PRINT PAGE"));
    }

    void iconAddsItsWidthAndAGap() {
        PrimaryButton plain({.label = "Download"});
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::red);
        PrimaryButton withIcon({.label = "Download", .icon = QIcon(pixmap)});
        // The difference must be exactly iconSize plus iconGap, whatever the 20-pixel pixmap's own
        // size.
        QCOMPARE(withIcon.sizeHint().width() - plain.sizeHint().width(),
                 BaseButton::iconSize + BaseButton::iconGap);
        // Without an icon, the width is the advance of the upper-case caption plus padding on each
        // side.
        QCOMPARE(plain.sizeHint().width(), QFontMetrics(plain.font()).horizontalAdvance("DOWNLOAD") +
                                               2 * BaseButton::horizontalPadding);

        withIcon.resize(withIcon.sizeHint());
        const QImage image = withIcon.grab().toImage();
        // The icon is drawn left of the caption, inside the padding box.
        const QRect iconArea(
            qRound(BaseButton::horizontalPadding * image.devicePixelRatio()),
            qRound((image.height() / image.devicePixelRatio() / 2 - 8) * image.devicePixelRatio()),
            qRound(16 * image.devicePixelRatio()), qRound(16 * image.devicePixelRatio()));
        // The pixmap is solid red so the icon's pixels can be told apart; at ratio 1 the area
        // holds 256 pixels.
        QVERIFY(countPixels(image, iconArea, QColor(Qt::red)) > 50);
        const QImage plainImage = plain.grab().toImage();
        // No red anywhere on the plain button shows the red above came from the icon.
        QCOMPARE(countPixels(plainImage, plainImage.rect(), QColor(Qt::red)), 0);
    }

    void loadingCanBeToggled() {
        int clicks = 0;
        PrimaryButton button({.label = "Login", .action = [&clicks] { ++clicks; }});
        button.show();
        // setLoading(true) disables the widget, so this click is dropped; setLoading(false)
        // enables it again.
        button.setLoading(true);
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        button.setLoading(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
