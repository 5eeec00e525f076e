/*
 * Checks how WindowService sizes, centres and maximises a plain QWidget at launch, and what it
 * writes to the settings afterwards. Each test function runs between init, which makes a fresh
 * TestSupport::IsolatedSettings, and cleanup, which destroys it. launch hands a new window to the
 * service and waits for it to be exposed and active. The tests then read the window's geometry and
 * the stored values through QSettings. The checks fix the contract: launching and moving write
 * nothing, while resizing and maximising store the width, height and maximised flag under the
 * service's keys.
 */
#include "navigation/window_service.h"
#include "services/settings_store.h"
#include "test_environment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWidget>

// Counts the move events a window receives.
class MoveEvents : public QObject {
public:
    // Filters the given window's events from construction on; the window is not owned by this
    // object.
    explicit MoveEvents(QWidget* window) { window->installEventFilter(this); }
    int seen = 0;

protected:
    // Returning false lets every event, moves included, go on to the window and to any other
    // filter on it, such as the service's.
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a move event and 0 for anything else.
        seen += event->type() == QEvent::Move;
        return false;
    }
};

// The main window's size across launches, against a real settings file.
class TestWindowService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;

    // Nothing here calls show, so the waits below depend on initialize making the window visible.
    // On a timeout the window is still returned after the warning, and the test's own comparisons
    // then report the failure.
    static std::unique_ptr<QWidget> launch() {
        auto window = std::make_unique<QWidget>();
        WindowService::instance().initialize(window.get());
        // The platform reports the shown window's geometry before its activation:
        // once the window is active, whatever showing brings has arrived.
        if (!QTest::qWaitForWindowExposed(window.get()) || !QTest::qWaitForWindowActive(window.get()))
            qWarning("the window was never shown and activated");
        return window;
    }
    static QVariant stored(const QString& key) { return QSettings().value(key); }
    // Snapshots every key and value, so a test can assert that nothing was written, or that
    // nothing changed, across a step.
    static QMap<QString, QVariant> everythingStored() {
        QSettings settings;
        QMap<QString, QVariant> values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }
    // Centred on the screen (there is one), give or take the frame: the size
    // of a frame is only known once the window is shown.
    static bool isCentred(const QWidget* window) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint centre = window->frameGeometry().center();
        // Slack is one pixel plus half the frame's extra width or height. For a 1280x800 window in
        // a 1300x840 frame, slackX is 1 + 10 = 11 and slackY is 1 + 20 = 21.
        const int slackX = 1 + (window->frameGeometry().width() - window->width()) / 2;
        const int slackY = 1 + (window->frameGeometry().height() - window->height()) / 2;
        return qAbs(centre.x() - area.center().x()) <= slackX &&
               qAbs(centre.y() - area.center().y()) <= slackY;
    }

private Q_SLOTS:
    // Logs the platform and available screen size, so a failing size or centring check can be read
    // against the screen it ran on.
    void initTestCase() {
        TestSupport::initApplication();
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        qInfo() << "platform" << QGuiApplication::platformName() << "screen" << screen;
    }
    void init() { m_settings = std::make_unique<TestSupport::IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    // An invalid QVariant in the first three columns means the key is not written before launch,
    // and sizes are stored as doubles. A false centred column only skips the centring check; it
    // does not assert that the window is off-centre. In the height missing row, a width alone is
    // expected to fall back to the 1280x800 default.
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
        QTest::newRow("maximised, nothing else stored")
            << QVariant() << QVariant() << QVariant(true) << QSize(1280, 800) << true << true;
    }

    void launchSize() {
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(QVariant, maximized);
        QFETCH(QSize, expectedSize);
        QFETCH(bool, centred);
        QFETCH(bool, expectMaximized);
        // Only valid values are written, so an absent column leaves its key absent rather than
        // stored as null.
        if (width.isValid())
            SettingsStore::setValue(WindowService::widthKey, width);
        if (height.isValid())
            SettingsStore::setValue(WindowService::heightKey, height);
        if (maximized.isValid())
            SettingsStore::setValue(WindowService::maximizedKey, maximized);
        const QMap<QString, QVariant> before = everythingStored();

        auto window = launch();
        // QTRY_ because the maximised state may arrive in a later event after activation.
        QTRY_COMPARE(window->isMaximized(), expectMaximized);
        // While the window is maximised, normalGeometry is the size it returns to, and that is
        // where a stored or default size must show.
        const QSize normal = expectMaximized ? window->normalGeometry().size() : window->size();
        QCOMPARE(normal, expectedSize);
        // Centring is only checked for a normal window; a maximised one fills the screen.
        if (centred && !expectMaximized)
            QVERIFY2(isCentred(window.get()), qPrintable(QStringLiteral("window at %1,%2")
                                                             .arg(window->frameGeometry().center().x())
                                                             .arg(window->frameGeometry().center().y())));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        // Launching is no resize: what was stored stays as it was.
        QCOMPARE(everythingStored(), before);
    }

    // The user never resized anything: every launch counts as the first.
    void secondLaunchWithoutResizeIsCentred() {
        // The first window is destroyed at once; neither launch may leave anything in the
        // settings.
        launch().reset();
        QVERIFY(everythingStored().isEmpty());
        auto again = launch();
        QCOMPARE(again->size(), QSize(1280, 800));
        QVERIFY(isCentred(again.get()));
        QVERIFY(everythingStored().isEmpty());
    }

    // The inner block destroys the first window before the second launch, as a restart would.
    void resizeIsStoredAndRestored() {
        {
            auto window = launch();
            window->resize(1500, 900);
            // Only the width is awaited. The height and maximised flag are then read at once, so
            // they must be stored no later than the width.
            QTRY_COMPARE(stored(WindowService::widthKey).toDouble(), 1500.0);
            QCOMPARE(stored(WindowService::heightKey).toDouble(), 900.0);
            QCOMPARE(stored(WindowService::maximizedKey), QVariant(false));
        }
        auto again = launch();
        QCOMPARE(again->size(), QSize(1500, 900));
        QVERIFY(!isCentred(again.get())); // a stored size is not centred
    }

    void maximiseKeepsTheSizeBeforeIt() {
        auto window = launch();
        window->resize(1100, 700);
        // Maximising must not overwrite the stored width and height with the maximised size: the
        // 1100x700 from the resize above stays, and only the flag turns true.
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        QCOMPARE(stored(WindowService::maximizedKey).toBool(), true);
        QCOMPARE(stored(WindowService::widthKey).toDouble(), 1100.0);
        QCOMPARE(stored(WindowService::heightKey).toDouble(), 700.0);

        // Returning to normal must give back 1100x700 and store the flag as false, while the size
        // keys keep their values.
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
        // The minimum size clamps the resize at once, so a direct compare suffices; the stored
        // value is the clamped 800x600, not the requested 500x400.
        QCOMPARE(window->size(), QSize(800, 600));
        QTRY_COMPARE(stored(WindowService::widthKey).toDouble(), 800.0);
        QCOMPARE(stored(WindowService::heightKey).toDouble(), 600.0);
    }

    void movingStoresNothing() {
        auto window = launch();
        const QPoint target = window->pos() + QPoint(40, 30);
        // Installed only after launch, so moves made while the window was being shown are not
        // counted.
        MoveEvents moves(window.get());
        window->move(target);
        QTRY_COMPARE(window->pos(), target);
        // The move has reached the window (and the service, which watches it).
        QTRY_VERIFY(moves.seen > 0);
        QVERIFY(everythingStored().isEmpty());
    }
};

QTEST_MAIN(TestWindowService)
#include "tst_window_service.moc"
