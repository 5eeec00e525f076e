/*
 * Checks that the compiled-in assets are present and usable. Montserrat must resolve at each
 * weight from 300 to 700, each bundled image must load from its resource path at a minimum width,
 * and each named icon must tint every opaque pixel navy. The empty PDF must be a single page 936
 * points square.
 */
#include "components/app_icons.h"
#include "components/app_styles.h"
#include "test_environment.h"

#include <QFontDatabase>
#include <QImage>
#include <QPdfDocument>
#include <QTest>

// Everything the screens take from the compiled-in assets is there and usable.
class TestAssets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void montserratWeights() {
        QVERIFY(AppStyles::loadFonts());
        // Each weight must resolve to itself; if a weight were not bundled, QFontInfo would report
        // the nearest loaded one and the comparison would fail.
        for (const int weight : {300, 400, 500, 600, 700}) {
            QFont font("Montserrat");
            font.setWeight(static_cast<QFont::Weight>(weight));
            const QFontInfo info(font);
            QCOMPARE(info.family(), QStringLiteral("Montserrat"));
            // QFontInfo::weight() uses the same 100 to 900 scale as QFont::Weight, so the int
            // compares directly.
            QCOMPARE(info.weight(), weight);
        }
    }

    void imagesAreCrispAtTwiceTheSize_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("minWidth");
        QTest::newRow("background") << ":/assets/images/BG.png" << 2560;
        QTest::newRow("logo") << ":/assets/images/tavrel-logo.png" << 600;
        QTest::newRow("user") << ":/assets/images/user.png" << 96;
        QTest::newRow("lock") << ":/assets/images/lock.png" << 96;
    }
    void imagesAreCrispAtTwiceTheSize() {
        QFETCH(QString, path);
        QFETCH(int, minWidth);
        const QImage image(path);
        // A null image means the resource path is not in the bundle; the path is printed on
        // failure.
        QVERIFY2(!image.isNull(), qPrintable(path));
        // Widths are in image pixels; for example, the background must be at least 2560 wide.
        QVERIFY(image.width() >= minWidth);
    }

    void iconsTintToTheirColour_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"refresh", "logout", "download", "menu_book", "broken_image", "arrow_back",
                                 "zoom_in", "zoom_out", "chevron_left", "chevron_right", "expand_more",
                                 "expand_less", "print", "content_copy", "close"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void iconsTintToTheirColour() {
        QFETCH(QString, name);
        const QImage image = AppIcons::pixmap(name, AppColors::navy, 24).toImage();
        QVERIFY(!image.isNull());
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are checked, so antialiased edge pixels with partial
                // alpha may blend freely.
                if (c.alpha() == 255) {
                    ++inked;
                    QCOMPARE(c.rgb(), AppColors::navy.rgb());
                }
            }
        // More than 20 opaque pixels rules out an icon that renders blank or nearly so.
        QVERIFY(inked > 20);
    }

    void emptyPdfIsOneBlankPage() {
        QPdfDocument document;
        QCOMPARE(document.load(":/assets/empty.pdf"), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        // 936 points is 13 inches at 72 points per inch.
        QCOMPARE(document.pagePointSize(0), QSizeF(936, 936));
    }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
