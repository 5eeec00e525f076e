/*
 * Tests the start-up screen that decides where the app goes first. With no token it waits
 * startPause and then shows /login. With an incomplete credential store it opens the document list
 * without any request. With full credentials it sends one refresh request, whose body and console
 * lines are checked, and the shop's latest and minimum versions can raise a blocking or an
 * optional update dialog. Before each test, init renews the session, removes both tokens and sets
 * a short pause; cleanup destroys the root and then leaves the session. m_browser records the URLs
 * the app opens.
 */
#include "await.h"
#include "components/app_dialog.h"
#include "components/message_bar.h"
#include "list_stand_in.h"
#include "sample_sign_in.h"
#include "screen_harness.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "shop_session.h"
#include "sign_in/splash_screen.h"
#include "test_environment.h"
#include "url_sink.h"
#include "utils/app_info.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace {

using TestSupport::await;

// Reads a credential by awaiting the store. An empty optional means nothing is stored under the
// key, as the tests that check cleared tokens rely on.
std::optional<QString> stored(const char* key) {
    return await(CredentialStore::read(QString::fromLatin1(key)));
}

// The path whose journal entries show whether the refresh call was made.
const QByteArray refreshPath = "/wp-json/api/token/refresh";

} // namespace

// The start-up check and version gate against a shop of its own.
class TestSplashScreen : public QObject {
    Q_OBJECT

    std::optional<TestSupport::ShopSession> m_session;
    // The app's root, which each start() replaces and cleanup destroys.
    std::unique_ptr<TavrelVelquist> m_root;
    std::optional<TestSupport::UrlSink> m_browser;

    // Signs in for real, so that the shop knows the stored tokens.
    void signIn() {
        // signInSample reports failure by throwing, and QFAIL turns the exception's text into a
        // test failure.
        try {
            TestSupport::signInSample();
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        // Clearing the journal means the sign-in's own requests do not count in the later checks.
        m_session->shop().clearJournal();
    }

    void start() {
        m_root = TestSupport::showRootAt("/");
        TestSupport::standInForDocumentList(*m_root);
    }
    // The navigator's routes, compared as a whole list; {"/"} means the start route is still the
    // only one.
    QStringList routes() const { return TestSupport::routesOf(m_root->navigator()); }
    QList<AppDialog*> dialogs() const { return AppDialog::openDialogs(m_root.get()); }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The session starts with both home and signIn off; tests that need tokens call signIn()
        // themselves.
        m_session.emplace(TestSupport::ShopSession::Options{.home = false, .signIn = false});
        // The download link that blockingDialog expects is built under this origin.
        qputenv("TAVREL_WEBSITE_ORIGIN", "https://shop.example.test");
        m_browser.emplace();
    }
    void cleanupTestCase() {
        m_browser.reset();
        m_session.reset();
    }

    void init() {
        // A 50 ms pause keeps most tests short; noTokenGoesToSignInAfterThePause sets a longer
        // one.
        SplashScreen::startPause = std::chrono::milliseconds(50);
        // Every test begins with a renewed shop session and no stored tokens.
        QVERIFY(m_session->renew());
        await(CredentialStore::remove(CredentialStore::tokenKey));
        await(CredentialStore::remove(CredentialStore::refreshTokenKey));
        // Clearing the list lets each test count only the URLs it opened itself.
        m_browser->opened.clear();
    }
    void cleanup() {
        m_root.reset();
        // The root is destroyed before the session is left.
        m_session->leave();
    }

    void noTokenGoesToSignInAfterThePause() {
        // With a 2000 ms pause, the move to /login must not happen before 2 s; the 5 s timeout
        // leaves some margin.
        SplashScreen::startPause = std::chrono::milliseconds(2000);
        QElapsedTimer clock;
        clock.start();
        start();
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList{"/login"}, 5000);
        QVERIFY(clock.elapsed() >= 2000);
        // Without a token, the shop receives no request at all.
        QVERIFY(m_session->shop().journal().isEmpty());
    }

    // The access token is always written; each row leaves out either the refresh token or the
    // device id.
    void incompleteStoreOpensTheListWithoutARequest_data() {
        QTest::addColumn<bool>("withRefreshToken");
        QTest::addColumn<bool>("withDeviceId");
        QTest::newRow("no refresh token") << false << true;
        QTest::newRow("no device id") << true << false;
    }
    void incompleteStoreOpensTheListWithoutARequest() {
        QFETCH(bool, withRefreshToken);
        QFETCH(bool, withDeviceId);
        await(CredentialStore::write(CredentialStore::tokenKey, "stored-access"));
        if (withRefreshToken)
            await(CredentialStore::write(CredentialStore::refreshTokenKey, "stored-refresh"));
        if (withDeviceId)
            SettingsStore::setValue(SettingsStore::deviceIdKey, "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
        start();
        QTRY_COMPARE(routes(), QStringList{"/documentList"});
        QVERIFY(m_session->shop().journal().isEmpty());
        // The access token is unchanged because no refresh took place.
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>("stored-access"));
    }

    void refusedRefreshClearsTheTokens() {
        signIn();
        // The device id that sign-in stored, read straight from QSettings so the test can check
        // that it survives the refusal.
        const QString deviceId = QSettings().value("deviceId").toString();
        // The refresh call is answered with status 401.
        m_session->shop().setFault("refresh", {.status = 401});
        TestSupport::DiagnosticCapture console;
        start();
        QTRY_COMPARE(routes(), QStringList{"/login"});
        QVERIFY(!stored(CredentialStore::tokenKey));
        QVERIFY(!stored(CredentialStore::refreshTokenKey));
        // The refusal clears both tokens but keeps the device id, and the console shows both the
        // id used and the status.
        QCOMPARE(QSettings().value("deviceId").toString(), deviceId);
        QVERIFY(console.lines().contains("Refreshing token with deviceId: " + deviceId));
        QVERIFY(console.lines().contains("Refresh token response status: 401"));
    }

    void refreshBodyAndConsole() {
        signIn();
        const QString deviceId = QSettings().value("deviceId").toString();
        const QString refresh = *stored(CredentialStore::refreshTokenKey);
        // Empty latest and minimum versions produce no dialog, and the console line shows both
        // values as empty.
        m_session->shop().setVersions("", "");
        TestSupport::DiagnosticCapture console;
        start();
        // The request body's language is expected to follow this locale: Hebrew, Israel gives
        // "he".
        m_root->navigator()->currentScreen()->setLocale(QLocale(QLocale::Hebrew, QLocale::Israel));
        QTRY_COMPARE(routes(), QStringList{"/documentList"});
        const auto requests = m_session->shop().journalFor(refreshPath);
        QCOMPARE(requests.size(), 1);
        const auto body = nlohmann::ordered_json::parse(requests.first().body.toStdString());
        QStringList members;
        // items() on ordered_json keeps insertion order, so the comparison checks the order of the
        // members as well as their names.
        for (const auto& [key, value] : body.items())
            members << QString::fromStdString(key);
        QCOMPARE(members, (QStringList{"refresh_token", "os", "app_version", "language", "device_id"}));
        QCOMPARE(QString::fromStdString(body.at("refresh_token")), refresh);
        QCOMPARE(QString::fromStdString(body.at("language")), QStringLiteral("he"));
        QCOMPARE(QString::fromStdString(body.at("app_version")), AppInfo::version());
        QCOMPARE(QString::fromStdString(body.at("device_id")), deviceId);
        const QString current = AppInfo::version();
        QVERIFY(console.lines().contains(
            QStringLiteral(
                "[Version Check] Current: \033[33m%1\033[0m, Latest: \033[32m\033[0m, Minimum Allowed: "
                "\033[31m\033[0m")
                .arg(current)));
        QVERIFY(console.lines().contains(
            QStringLiteral("[Version Check] Versione aggiornata (%1)").arg(current)));
        // No secret reaches the console.
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(refresh), qPrintable(line));
    }

    void blockingDialog() {
        signIn();
        const QString before = *stored(CredentialStore::tokenKey);
        // A minimum above the current version makes the dialog blocking.
        m_session->shop().setVersions("99.0.0", "99.0.0");
        TestSupport::DiagnosticCapture console;
        start();
        QTRY_COMPARE(dialogs().size(), 1);
        AppDialog* dialog = dialogs().first();
        QCOMPARE(dialog->title(), QStringLiteral("Update Required"));
        QCOMPARE(dialog->content(),
                 QStringLiteral(
                     "This version is no longer supported. Please download the new version to continue."));
        QCOMPARE(dialog->buttons().size(), 1);
        QVERIFY(!dialog->button("Later"));
        // A click at (3, 3), which optionalDialog uses as a click outside, and Escape both leave
        // the blocking dialog open.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(dialogs().size(), 1);
        QTest::mouseClick(dialog->button("Download Now"), Qt::LeftButton);
        // Download Now opens the download page under the website origin set in initTestCase, and
        // the dialog stays open.
        QCOMPARE(m_browser->opened, QList<QUrl>{QUrl("https://shop.example.test/velquist-download/")});
        QCOMPARE(dialogs().size(), 1);
        // The press is handled whole: the page is open and the dialog stays;
        // nothing waits on it that could move the screen on.
        QCoreApplication::sendPostedEvents();
        // The app stays on the start route, and the stored token is the one from before start.
        QCOMPARE(routes(), QStringList{"/"});
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>(before));
        QVERIFY(console.lines().contains(
            QStringLiteral(
                "[Version Check] Versione corrente (%1) < minima richiesta (99.0.0): BLOCCO ACCESSO")
                .arg(AppInfo::version())));
    }

    void optionalDialog_data() {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("closeByClickOutside");
        // The rows cover an empty minimum closed with Later, an empty minimum closed by a click
        // outside, and a minimum equal to the current version, which must still give the optional
        // dialog.
        QTest::newRow("Later") << "" << false;
        QTest::newRow("click outside") << "" << true;
        QTest::newRow("current equals the minimum") << AppInfo::version() << false;
    }
    void optionalDialog() {
        QFETCH(QString, minimum);
        QFETCH(bool, closeByClickOutside);
        signIn();
        const QString before = *stored(CredentialStore::tokenKey);
        // A latest version of 99.0.0 is above the current version, so an update is offered; the
        // minimum does not exceed the current version in any row.
        m_session->shop().setVersions("99.0.0", minimum.toStdString());
        TestSupport::DiagnosticCapture console;
        start();
        QTRY_COMPARE(dialogs().size(), 1);
        AppDialog* dialog = dialogs().first();
        QCOMPARE(dialog->title(), QStringLiteral("Update Available"));
        const QString current = AppInfo::version();
        QVERIFY(console.lines().contains(
            QStringLiteral("[Version Check] Current: \033[33m%1\033[0m, Latest: \033[32m99.0.0\033[0m, "
                           "Minimum Allowed: \033[31m%2\033[0m")
                .arg(current, minimum)));
        QVERIFY(console.lines().contains(
            QStringLiteral(
                "[Version Check] Versione corrente (%1) < ultima disponibile (99.0.0): SUGGERIMENTO UPDATE")
                .arg(current)));
        QVERIFY(!console.contains("BLOCCO ACCESSO"));
        QVERIFY(!console.contains("Versione aggiornata"));
        QCOMPARE(dialog->content(),
                 QStringLiteral("A new version is available. Would you like to download it now?"));
        QCOMPARE(dialog->buttons().at(0)->text(), QStringLiteral("Later"));
        QCOMPARE(dialog->buttons().at(1)->text(), QStringLiteral("Download Now"));
        QTest::mouseClick(dialog->button("Download Now"), Qt::LeftButton);
        // Download Now opens exactly one URL, leaves the dialog open and does not yet show the
        // list.
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(dialogs().size(), 1);
        // The list waits for the dialog, which stays open after the press.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dialogs().size(), 1);
        QCOMPARE(routes(), QStringList{"/"});
        if (closeByClickOutside)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(dialog->button("Later"), Qt::LeftButton);
        // Closing the dialog either way lets the document list open.
        QTRY_COMPARE(routes(), QStringList{"/documentList"});
        const std::optional<QString> renewed = stored(CredentialStore::tokenKey);
        QVERIFY(renewed && !renewed->isEmpty());
        // By then a new, non-empty access token has been stored in place of the old one.
        QVERIFY(*renewed != before);
    }

    void unreachableServiceKeepsTheSignIn_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("connection dropped") << true << QByteArray();
        QTest::newRow("answer that is not JSON") << false << QByteArray("<html>maintenance</html>");
    }
    void unreachableServiceKeepsTheSignIn() {
        QFETCH(bool, drop);
        QFETCH(QByteArray, body);
        signIn();
        const QString token = *stored(CredentialStore::tokenKey);
        const QString refresh = *stored(CredentialStore::refreshTokenKey);
        // A dropped connection uses status 0 with drop set; the other row answers 200 with a body
        // that is not JSON.
        SandboxClient::Fault fault{.status = drop ? 0 : 200, .drop = drop};
        if (!drop)
            fault.body = body;
        m_session->shop().setFault("refresh", fault);
        start();
        QTRY_COMPARE(routes(), QStringList{"/documentList"});
        QTRY_VERIFY(MessageBar::current(m_root.get()));
        // Both failures show the same unreachable message, and both stored tokens are kept
        // unchanged.
        QCOMPARE(MessageBar::current(m_root.get())->text(), SplashScreen::unreachableMessage);
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>(token));
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::optional<QString>(refresh));
    }
};

QTEST_MAIN(TestSplashScreen)
#include "tst_splash_screen.moc"
