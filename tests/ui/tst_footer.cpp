/*
 * Shows the application footer at the bottom of a small window that has a text field above it, and
 * checks its behaviour. The version label fills in after loading. A double click on the version
 * label, but not a single one, opens a Device ID dialog showing the stored identifier or N/A. The
 * help link underlines on hover and on keyboard focus, and opens a support page built from an
 * origin taken from an environment variable. The page goes to a UrlSink rather than a browser. An
 * origin that is not a web address is logged, with no page opened and no dialog. Settings are
 * isolated per test function, while the sink lives for the whole case and is emptied in init.
 */
#include "components/app_dialog.h"
#include "components/app_footer.h"
#include "services/settings_store.h"
#include "test_environment.h"
#include "url_sink.h"
#include "utils/app_info.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestFooter : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    // Optional so it can be created only after initTestCase has set up the application, and
    // destroyed in cleanupTestCase.
    std::optional<TestSupport::UrlSink> m_browser;

    // Returns the window that owns everything and hands the footer back through the out-parameter.
    // The footer is a child of the window, so it goes when the returned pointer does.
    static std::unique_ptr<QWidget> windowWithFooter(AppFooter** footer) {
        auto window = std::make_unique<QWidget>();
        window->resize(900, 600);
        // A field above, as the screens have: the window's first focus is not the footer.
        (new QLineEdit(window.get()))->setGeometry(20, 20, 200, 30);
        *footer = new AppFooter(window.get());
        (*footer)->setGeometry(0, 560, 900, 40);
        window->show();
        // The exposure result is ignored here; the keyboard test waits for an active window
        // itself.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
        return window;
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_browser.emplace();
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        m_browser->opened.clear();
        // Unset for every function, so an origin set by one function does not reach the next. The
        // functions that open the page set their own origin.
        qunsetenv("TAVREL_WEBSITE_ORIGIN");
    }
    void cleanup() { m_settings.reset(); }
    void cleanupTestCase() { m_browser.reset(); }

    void showsTheVersionOnceLoaded() {
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        // QTRY_COMPARE because the version text arrives after the footer is built.
        QTRY_COMPARE(footer->versionLabel()->text(), QStringLiteral("Version: ") + AppInfo::version());
        QVERIFY(!AppInfo::version().isEmpty());
    }

    void deviceIdDialog_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("content");
        // No value is stored for a fresh installation, and the dialog then shows N/A.
        QTest::newRow("fresh installation") << QVariant() << "deviceId: N/A";
        QTest::newRow("after a sign-in") << QVariant("3f2504e0-4f89-41d3-9a0c-0305e82c3301")
                                         << "deviceId: 3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    }
    void deviceIdDialog() {
        QFETCH(QVariant, stored);
        QFETCH(QString, content);
        // Only a valid QVariant is written, so the fresh-installation row leaves the key unset.
        if (stored.isValid())
            SettingsStore::setValue(SettingsStore::deviceIdKey, stored);
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        // Waits until the footer has read the identifier, so the dialog opened below shows it.
        QTRY_VERIFY(!footer->_deviceId.isEmpty());

        QTest::mouseClick(footer->versionLabel(), Qt::LeftButton);
        // A single click must open nothing; only the double click below opens the dialog.
        QVERIFY(AppDialog::openDialogs(window.get()).isEmpty());

        QTest::mouseDClick(footer->versionLabel(), Qt::LeftButton);
        const QList<AppDialog*> dialogs = AppDialog::openDialogs(window.get());
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->title(), QStringLiteral("Device ID"));
        QCOMPARE(dialogs.first()->content(), content);
        QVERIFY(dialogs.first()->button("OK"));
        QTest::mouseClick(dialogs.first()->button("OK"), Qt::LeftButton);
        // Polled because the dialog may close after the click returns.
        QTRY_VERIFY(AppDialog::openDialogs(window.get()).isEmpty());
    }

    void readsTheIdentifierOncePerFooter() {
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        QTRY_COMPARE(footer->_deviceId, QStringLiteral("N/A"));
        SettingsStore::setValue(SettingsStore::deviceIdKey, "later-id");
        // Once a footer made later has read the new identifier, a second read by
        // the first one would have ended too.
        AppFooter second;
        QTRY_COMPARE(second._deviceId, QStringLiteral("later-id"));
        // The first footer still shows N/A after the setting changed, so it read the identifier
        // only once.
        QCOMPARE(footer->_deviceId, QStringLiteral("N/A"));
    }

    void hoverUnderlinesTheHelpLink() {
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        QLabel* help = footer->helpLink();
        QCOMPARE(help->text(), QStringLiteral("Help & FAQs"));
        QCOMPARE(help->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!help->font().underline());
        // QEnterEvent takes the same point in the label's, the window's and the screen's
        // coordinates.
        QEnterEvent enter(QPointF(2, 2), help->mapTo(window.get(), QPointF(2, 2)),
                          help->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(help, &enter);
        // The footer's _isHovering flag and the underline change together on enter and on leave.
        QVERIFY(footer->_isHovering);
        QVERIFY(help->font().underline());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(help, &leave);
        QVERIFY(!footer->_isHovering);
        QVERIFY(!help->font().underline());
    }

    void helpOpensTheSupportPage() {
        qputenv("TAVREL_WEBSITE_ORIGIN", "https://shop.example.test:8443");
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        QTest::mouseClick(footer->helpLink(), Qt::LeftButton);
        // Exactly one URL is opened: the origin with the support path appended, port included.
        QCOMPARE(m_browser->opened, QList<QUrl>{QUrl("https://shop.example.test:8443/velquist-support")});
    }

    // The link is a Tab stop with a name for screen readers; its focus shows as
    // the hover does, and Enter or Space open the page as a click does.
    void helpFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        // A key other than Return, Enter or Space must open nothing.
        QTest::newRow("a letter") << int(Qt::Key_H) << false;
    }
    void helpFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(bool, opens);
        qputenv("TAVREL_WEBSITE_ORIGIN", "https://shop.example.test");
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        QLabel* help = footer->helpLink();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(help);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Help & FAQs"));
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());

        // Tab from the field above lands on the footer's one stop.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(!help->font().underline());
        QWidget* field = window->findChild<QLineEdit*>();
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Tab);
        // One Tab from the field lands on the help link, so the footer has no earlier Tab stop.
        QCOMPARE(QApplication::focusWidget(), help);
        QVERIFY(help->font().underline());
        QTest::keyClick(help, Qt::Key(key));
        const QList<QUrl> expected =
            opens ? QList<QUrl>{QUrl("https://shop.example.test/velquist-support")} : QList<QUrl>{};
        QCOMPARE(m_browser->opened, expected);
        // Losing focus removes the underline, as leaving the label does.
        help->clearFocus();
        QVERIFY(!help->font().underline());
    }

    void unopenableSupportPageIsReportedNotThrown() {
        // Not a web address, so no URL can be formed from it.
        qputenv("TAVREL_WEBSITE_ORIGIN", "not a web address");
        TestSupport::DiagnosticCapture console;
        AppFooter* footer = nullptr;
        auto window = windowWithFooter(&footer);
        QTest::mouseClick(footer->helpLink(), Qt::LeftButton);
        QVERIFY(m_browser->opened.isEmpty());
        QVERIFY(console.contains("Could not launch not a web address/velquist-support"));
        QVERIFY(AppDialog::openDialogs(window.get()).isEmpty());
    }
};

QTEST_MAIN(TestFooter)
#include "tst_footer.moc"
