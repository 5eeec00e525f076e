#include "navigation/window_service.h"
#include "services/settings_store.h"
#include "test_environment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWidget>

// The main window's size across launches, against a real settings file.
class TestWindowService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

    static std::unique_ptr<QWidget> launch() {
        auto window = std::make_unique<QWidget>();
        WindowService::instance().initialize(window.get());
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
        return window;
    }
    static QVariant stored(const QString& key) { return QSettings().value(key); }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void launchSize_data() {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<QVariant>("maximized");
        QTest::addColumn<QSize>("expectedSize");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<bool>("expectMaximized");
        QTest::newRow("first launch")
            << QVariant() << QVariant() << QVariant() << QSize(1280, 800) << true << false;
        QTest::newRow("stored size") << QVariant(1500.0) << QVariant(900.0) << QVariant(false)
                                     << QSize(1500, 900) << false << false;
        QTest::newRow("height missing")
            << QVariant(1500.0) << QVariant() << QVariant() << QSize(1280, 800) << false << false;
        QTest::newRow("maximised") << QVariant(1024.0) << QVariant(700.0) << QVariant(true)
                                   << QSize(1024, 700) << false << true;
    }

    void launchSize() {
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(QVariant, maximized);
        QFETCH(QSize, expectedSize);
        QFETCH(bool, centred);
        QFETCH(bool, expectMaximized);
        if (width.isValid())
            SettingsStore::setValue(WindowService::widthKey, width);
        if (height.isValid())
            SettingsStore::setValue(WindowService::heightKey, height);
        if (maximized.isValid())
            SettingsStore::setValue(WindowService::maximizedKey, maximized);

        // A window that was somewhere else: only centring may move it.
        auto window = std::make_unique<QWidget>();
        window->move(3, 5);
        WindowService::instance().initialize(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QTRY_COMPARE(window->isMaximized(), expectMaximized);
        const QSize normal = expectMaximized ? window->normalGeometry().size() : window->size();
        QCOMPARE(normal, expectedSize);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint centre = window->geometry().center();
        if (centred) {
            QVERIFY(qAbs(centre.x() - area.center().x()) <= 1);
            QVERIFY(qAbs(centre.y() - area.center().y()) <= 1);
        } else if (!expectMaximized) {
            QCOMPARE(window->pos(), QPoint(3, 5));
        }
        QCOMPARE(window->minimumSize(), QSize(800, 600));
    }

    void resizeIsStoredAndRestored() {
        {
            auto window = launch();
            window->resize(1500, 900);
            QCOMPARE(stored(WindowService::widthKey).toDouble(), 1500.0);
            QCOMPARE(stored(WindowService::heightKey).toDouble(), 900.0);
            QCOMPARE(stored(WindowService::maximizedKey).toBool(), false);
        }
        auto again = launch();
        QCOMPARE(again->size(), QSize(1500, 900));
    }

    void maximiseKeepsTheSizeBeforeIt() {
        auto window = launch();
        window->resize(1100, 700);
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        QCOMPARE(stored(WindowService::maximizedKey).toBool(), true);
        QCOMPARE(stored(WindowService::widthKey).toDouble(), 1100.0);
        QCOMPARE(stored(WindowService::heightKey).toDouble(), 700.0);

        window->showNormal();
        QTRY_VERIFY(!window->isMaximized());
        QTRY_COMPARE(window->size(), QSize(1100, 700));
        QCOMPARE(stored(WindowService::maximizedKey).toBool(), false);
        QCOMPARE(stored(WindowService::widthKey).toDouble(), 1100.0);
        QCOMPARE(stored(WindowService::heightKey).toDouble(), 700.0);
    }

    void cannotShrinkBelowTheMinimum() {
        auto window = launch();
        window->resize(500, 400);
        QCOMPARE(window->size(), QSize(800, 600));
        QCOMPARE(stored(WindowService::widthKey).toDouble(), 800.0);
    }

    void movingStoresNothing() {
        auto window = launch();
        QSettings().clear();
        window->move(window->pos() + QPoint(40, 30));
        QCoreApplication::processEvents();
        QVERIFY(QSettings().allKeys().isEmpty());
    }
};

QTEST_MAIN(TestWindowService)
#include "tst_window_service.moc"
