#include "components/app_icons.h"
#include "components/app_styles.h"
#include "test_environment.h"

#include <QImage>
#include <QPixmapCache>
#include <QTest>

// Icons are rendered once per name, colour, size and ratio: a second request
// gets the kept rendering, and a request that differs in any of them gets its
// own, right, rendering.
class TestAppIcons : public QObject {
    Q_OBJECT

    // The opaque pixels of the image, which must all be `colour`; -1 when one is not.
    static int inkedIn(const QImage& image, const QColor& colour) {
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    if (c.rgb() != colour.rgb())
                        return -1;
                    ++inked;
                }
            }
        return inked;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }
    void init() { QPixmapCache::clear(); }

    void renderedOnceThenKept() {
        const QPixmap first = AppIcons::pixmap(QStringLiteral("download"), AppColors::navy, 24, 2.0);
        QVERIFY(!first.isNull());
        const QPixmap again = AppIcons::pixmap(QStringLiteral("download"), AppColors::navy, 24, 2.0);
        // The same pixels, not a second rendering of them.
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // Dropped from the cache: rendered again, the same.
        QPixmapCache::clear();
        const QPixmap later = AppIcons::pixmap(QStringLiteral("download"), AppColors::navy, 24, 2.0);
        QVERIFY(later.cacheKey() != first.cacheKey());
        QCOMPARE(later.toImage(), first.toImage());
    }

    void eachRequestGetsItsOwnRendering_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("ratio");
        // Each row differs from download / navy / 24 / 2.0 in one thing.
        QTest::newRow("another colour") << "download" << QColor(AppColors::white) << 24 << 2.0;
        QTest::newRow("a colour one step away")
            << "download" << QColor::fromRgb(0x1D, 0x2A, 0x60) << 24 << 2.0;
        QTest::newRow("a translucent colour") << "download" << QColor(0, 0, 0, 128) << 24 << 2.0;
        QTest::newRow("another size") << "download" << QColor(AppColors::navy) << 32 << 2.0;
        QTest::newRow("ratio 1") << "download" << QColor(AppColors::navy) << 24 << 1.0;
        QTest::newRow("ratio 1.25") << "download" << QColor(AppColors::navy) << 24 << 1.25;
        QTest::newRow("ratio 2.0000001") << "download" << QColor(AppColors::navy) << 24 << 2.0000001;
        QTest::newRow("another icon") << "refresh" << QColor(AppColors::navy) << 24 << 2.0;
    }
    void eachRequestGetsItsOwnRendering() {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QFETCH(int, size);
        QFETCH(qreal, ratio);
        const QPixmap base = AppIcons::pixmap(QStringLiteral("download"), AppColors::navy, 24, 2.0);
        const QPixmap other = AppIcons::pixmap(name, colour, size, ratio);
        QVERIFY(other.cacheKey() != base.cacheKey());
        QVERIFY(AppIcons::cacheKey(name, colour, size, ratio) !=
                AppIcons::cacheKey(QStringLiteral("download"), AppColors::navy, 24, 2.0));
        QCOMPARE(other.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
        QCOMPARE(other.devicePixelRatio(), ratio);
        const QImage image = other.toImage();
        if (colour.alpha() == 255) {
            QVERIFY(inkedIn(image, colour) > 20);
        } else {
            // Tinted with the colour's alpha: the ink as opaque as it, no more.
            int mostOpaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    mostOpaque = std::max(mostOpaque, image.pixelColor(x, y).alpha());
            QVERIFY(std::abs(mostOpaque - colour.alpha()) <= 1);
        }
        if (name != QLatin1String("download"))
            QVERIFY(image != AppIcons::pixmap(QStringLiteral("download"), colour, size, ratio).toImage());
        // And the base is still itself.
        QCOMPARE(AppIcons::pixmap(QStringLiteral("download"), AppColors::navy, 24, 2.0).cacheKey(),
                 base.cacheKey());
    }

    void unknownIconIsNullAndNotKept() {
        QVERIFY(AppIcons::pixmap(QStringLiteral("no-such-icon"), AppColors::navy, 24).isNull());
        QPixmap found;
        QVERIFY(!QPixmapCache::find(
            AppIcons::cacheKey(QStringLiteral("no-such-icon"), AppColors::navy, 24, 2.0), &found));
    }
};

QTEST_MAIN(TestAppIcons)
#include "tst_app_icons.moc"
