/*
 * Tests the sign-in screen against a sandbox shop whose requests are recorded in a journal and
 * whose replies can be overridden with faults. Before each test, init renews the session, removes
 * both stored tokens and opens a new root at /login. After each test, cleanup destroys that root
 * and leaves the session. The tests cover input checks that send no request, the exact body of the
 * login request, the persistent device identifier, how tokens are stored or cleared, which error
 * message each reply produces, the spinner, keyboard focus inside the error dialog, the tab order
 * with its accessible names, and the reset link, whose opened URLs are captured by UrlSink.
 */
#include "await.h"
#include "components/app_dialog.h"
#include "components/app_footer.h"
#include "components/app_styles.h"
#include "components/app_text_field.h"
#include "components/primary_button.h"
#include "list_stand_in.h"
#include "screen_harness.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "shop_session.h"
#include "sign_in/login_page.h"
#include "test_environment.h"
#include "url_sink.h"
#include "utils/app_error.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace {

using TestSupport::await;

// Compared byte for byte with the target of each journal entry, so it must match the request
// target exactly as the shop records it.
const QByteArray loginPath = "//wp-json/api/login";

} // namespace

// The sign-in screen against a shop of its own.
class TestLoginPage : public QObject {
    Q_OBJECT

    std::optional<TestSupport::ShopSession> m_session;
    // Recreated in every init and destroyed in every cleanup, so each test starts from a fresh
    // /login screen with no navigation history.
    std::unique_ptr<TavrelVelquist> m_root;
    // Collects the URLs the app asks to open, in its opened list; the tests that use it clear that
    // list first.
    std::optional<TestSupport::UrlSink> m_browser;

    // Returns null once the current screen is no longer the sign-in screen, for example after a
    // successful sign-in.
    LoginPage* page() const { return qobject_cast<LoginPage*>(m_root->navigator()->currentScreen()); }

    // Sets the text directly rather than typing it, so leading and trailing whitespace reach the
    // page unchanged.
    void type(const QString& email, const QString& password) {
        page()->emailField()->setText(email);
        page()->passwordField()->setText(password);
    }

    QList<AppDialog*> dialogs() const { return AppDialog::openDialogs(m_root.get()); }

    // Clicks Login and waits until the attempt has ended.
    void submit() {
        QTest::mouseClick(page()->loginButton(), Qt::LeftButton);
        // The wait ends either when the screen has been replaced, which makes page() null, or when
        // the attempt has stopped loading.
        QTRY_VERIFY(!page() || !page()->loading);
    }

    QString errorShown() const {
        const QList<AppDialog*> open = dialogs();
        // When there is not exactly one dialog titled Error, a placeholder is returned so that a
        // failed comparison shows something readable.
        if (open.size() != 1 || open.first()->title() != QLatin1String("Error"))
            return QStringLiteral("<no error dialog>");
        return open.first()->content();
    }

    static std::optional<QString> stored(const char* key) {
        // await runs the read to completion; nullopt means nothing is stored under the key.
        return await(CredentialStore::read(QString::fromLatin1(key)));
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_session.emplace(TestSupport::ShopSession::Options{.home = false, .signIn = false});
        m_browser.emplace();
    }
    void cleanupTestCase() {
        m_browser.reset();
        m_session.reset();
    }

    void init() {
        // A renewed session gives every test a clean shop state and an empty journal.
        QVERIFY(m_session->renew());
        // Both tokens are removed so that no sign-in from an earlier test carries over.
        await(CredentialStore::remove(CredentialStore::tokenKey));
        await(CredentialStore::remove(CredentialStore::refreshTokenKey));
        m_root = TestSupport::showRootAt("/login");
        TestSupport::standInForDocumentList(*m_root);
        QVERIFY(page());
    }
    void cleanup() {
        m_root.reset();
        m_session->leave();
    }

    void rejectedAddressesSendNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        // Blank input, including input of spaces only, gets the "enter your email" message; every
        // other row fails the address pattern.
        QTest::newRow("empty") << ""
                               << "Please enter your email.";
        QTest::newRow("spaces only") << "   "
                                     << "Please enter your email.";
        QTest::newRow("plus sign") << "first+tag@mail.example.com"
                                   << "Please enter a valid email address.";
        QTest::newRow("one-letter last group") << "reader@example.c"
                                               << "Please enter a valid email address.";
        QTest::newRow("no point after @") << "reader@localhost"
                                          << "Please enter a valid email address.";
        QTest::newRow("non-ASCII letter") << "lè@example.com"
                                          << "Please enter a valid email address.";
        QTest::newRow("trailing newline inside") << "reader@example.com\nx"
                                                 << "Please enter a valid email address.";
    }
    void rejectedAddressesSendNothing() {
        QFETCH(QString, email);
        QFETCH(QString, message);
        type(email, "secret");
        submit();
        QCOMPARE(errorShown(), message);
        // An empty journal and a missing deviceId show that a rejected address stops before any
        // request is built and before the device identifier is created.
        QVERIFY(m_session->shop().journalFor(loginPath).isEmpty());
        QVERIFY(!QSettings().contains("deviceId"));
        QVERIFY(!page()->loading);
    }

    void emailPattern_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("points and hyphens before @, three groups after")
            << "first.last-name@mail.shop.com" << true;
        QTest::newRow("underscore and digits") << "a_1@b-2.io" << true;
        QTest::newRow("upper case") << "Reader@Example.COM" << true;
        QTest::newRow("two @") << "a@b@c.com" << false;
        QTest::newRow("empty local part") << "@example.com" << false;
        QTest::newRow("space inside") << "a b@example.com" << false;
        QTest::newRow("point at the end") << "a@example.com." << false;
    }
    void emailPattern() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        // Calls the static check directly, with no screen involved.
        QCOMPARE(LoginPage::isValidEmail(email), valid);
    }

    void sendsTrimmedValuesAndCreatesTheDeviceId() {
        // Spaces and a tab around the address are trimmed before sending; the empty password is
        // not rejected on the screen and is sent as "".
        type("  first.last-name@mail.shop.com \t", "");
        submit();
        // An unknown account: the shop refuses, the screen says so in two lines.
        QCOMPARE(errorShown(),
                 QStringLiteral("Something doesn't seem right.\nWe were expecting a different answer."));
        const QString deviceId = QSettings().value("deviceId").toString();
        // The identifier must have the form of a version 4 UUID: the third group starts with 4 and
        // the fourth with 8, 9, a or b.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(deviceId)
                    .hasMatch());
        const auto requests = m_session->shop().journalFor(loginPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().target, loginPath);
        // The exact byte comparison also fixes the key order: username, then password, then
        // device_id.
        QCOMPARE(requests.first().body,
                 QByteArray(R"({"username":"first.last-name@mail.shop.com","password":"","device_id":")") +
                     deviceId.toUtf8() + "\"}");
        // A refused sign-in stores no access token.
        QVERIFY(!stored(CredentialStore::tokenKey));
    }

    void sameDeviceIdAcrossAttemptsAndAfterLogOut() {
        type(SandboxClient::sampleEmail, "wrong");
        submit();
        const QString first = QSettings().value("deviceId").toString();
        QVERIFY(!first.isEmpty());
        // The error dialog is closed first, because while it is open the next submission would not
        // reach the page.
        dialogs().first()->close();

        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        submit();
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/documentList"});
        // Log-out removes the access token only; the identifier stays.
        await(CredentialStore::remove(CredentialStore::tokenKey));
        // Navigates back to /login and clears the stack, as after a log-out.
        m_root->navigator()->pushNamedAndRemoveAll("/login");
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        submit();

        const auto requests = m_session->shop().journalFor(loginPath);
        // Three requests are recorded: the wrong password, the first success and the sign-in after
        // log-out.
        QCOMPARE(requests.size(), 3);
        for (const auto& request : requests)
            QCOMPARE(
                QString::fromStdString(nlohmann::json::parse(request.body.toStdString()).at("device_id")),
                first);
        QCOMPARE(QSettings().value("deviceId").toString(), first);
    }

    void successStoresTheTokensAndOpensTheList() {
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        QTest::keyClick(page()->passwordField()->lineEdit(), Qt::Key_Return); // Enter submits too
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/documentList"});
        QVERIFY(!stored(CredentialStore::tokenKey).value_or("").isEmpty());
        QVERIFY(!stored(CredentialStore::refreshTokenKey).value_or("").isEmpty());
        // A reply that includes an expiry stores it under expires_in as a positive number.
        QVERIFY(QSettings().value("expires_in").toLongLong() > 0);
        QVERIFY(dialogs().isEmpty());
    }

    // A refresh token left by an earlier sign-in would renew as that account.
    void answerWithoutRefreshTokenRemovesTheOldOne() {
        await(CredentialStore::write(CredentialStore::refreshTokenKey, "earlier-refresh"));
        // This reply has an access token but no refresh token and no expiry.
        m_session->shop().setFault("login",
                                   {.status = 200, .body = QByteArray(R"({"access_token":"fresh-access"})")});
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        submit();
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/documentList"});
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>("fresh-access"));
        // The refresh token stored before the sign-in has been removed rather than kept.
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        // With no expiry in the reply, no earlier expires_in value is left behind either.
        QVERIFY(!QSettings().contains("expires_in"));
    }

    void failedAnswersStoreNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        const QString twoLines = "Something doesn't seem right.\nWe were expecting a different answer.";
        // Refusals and server errors give the two-line message; a 200 reply without a usable token
        // gives the internal-error text; a reply that cannot be parsed and a dropped connection
        // give a message starting with the network-error prefix.
        QTest::newRow("401") << 401 << QByteArray(R"({"access_token":"x"})") << false << twoLines;
        QTest::newRow("500") << 500 << QByteArray("oops") << false << twoLines;
        QTest::newRow("200 without access_token")
            << 200 << QByteArray(R"({"refresh_token":"r"})") << false
            << "Internal server error. Please try again later. If the problem persists, contact support.";
        QTest::newRow("200 with null access_token")
            << 200 << QByteArray(R"({"access_token":null})") << false
            << "Internal server error. Please try again later. If the problem persists, contact support.";
        QTest::newRow("body that is not JSON") << 200 << QByteArray("<html>") << false << "Errore di rete: ";
        QTest::newRow("token that is not a string")
            << 200 << QByteArray(R"({"access_token":12})") << false << "Errore di rete: ";
        QTest::newRow("connection dropped") << 0 << QByteArray() << true << "Errore di rete: ";
    }
    void failedAnswersStoreNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        SandboxClient::Fault fault{.status = status, .drop = drop};
        // A body is set only for a reply that is actually sent; a dropped connection has none.
        if (!drop)
            fault.body = body;
        m_session->shop().setFault("login", fault);
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        submit();
        // Rows whose message ends in ": " are only a prefix, because the detail after it varies,
        // so the check requires the prefix plus some text after it.
        if (message.endsWith(QLatin1String(": "))) {
            QVERIFY2(errorShown().startsWith(message), qPrintable(errorShown()));
            QVERIFY(errorShown().size() > message.size());
        } else {
            QCOMPARE(errorShown(), message);
        }
        QVERIFY(!stored(CredentialStore::tokenKey));
        QVERIFY(!stored(CredentialStore::refreshTokenKey));
        // A failed attempt leaves the user on /login.
        QCOMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/login"});
        // The error closes with a click outside; the fields stay as typed.
        QTest::mouseClick(dialogs().first(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialogs().isEmpty());
        QCOMPARE(page()->emailField()->text(), QString::fromLatin1(SandboxClient::sampleEmail));
    }

    void buttonStaysNavyWithASpinnerWhileWorking() {
        // The first login reply is delayed by 1500 ms so that the loading state can be observed;
        // later replies are not delayed.
        m_session->shop().setFault("login", {.delayMs = 1500, .times = 1});
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        QTest::mouseClick(page()->loginButton(), Qt::LeftButton);
        QTRY_VERIFY(page()->loading);
        PrimaryButton* button = page()->loginButton();
        QVERIFY(button->showsSpinner());
        QCOMPARE(button->currentFillColor(), AppColors::navy);
        QCOMPARE(button->spinnerColor(), AppColors::white);
        // A second click while it works sends nothing more.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(page()->emailField()->lineEdit(), Qt::Key_Return);
        // The 10000 ms limit covers the delayed reply; once it arrives, the journal must still
        // hold one request despite the extra click and the Enter.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::routesOf(m_root->navigator()), QStringList{"/documentList"},
                                  10000);
        QCOMPARE(m_session->shop().journalFor(loginPath).size(), 1);
    }

    // The error dialog holds the keyboard: Tab stays inside it, and Enter in
    // the fields beneath sends nothing while it is open.
    void dialogKeepsTheKeyboard() {
        // A 401 reply makes the attempt end with the error dialog.
        m_session->shop().setFault("login", {.status = 401});
        type(SandboxClient::sampleEmail, "wrong");
        QWindow* window = m_root->windowHandle();
        page()->passwordField()->lineEdit()->setFocus();
        // Enter is sent to the window while the password field has focus, which submits the form.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!page()->loading);
        QCOMPARE(dialogs().size(), 1);
        AppDialog* dialog = dialogs().first();
        QCOMPARE(m_session->shop().journalFor(loginPath).size(), 1);

        // Ten presses is more than the dialog has controls, so any wrap back to the page
        // underneath would be caught.
        for (int press = 1; press <= 10; ++press) {
            QTest::keyClick(window, Qt::Key_Tab);
            QWidget* focus = m_root->focusWidget();
            QVERIFY2(focus && (focus == dialog || dialog->isAncestorOf(focus)),
                     qPrintable(QStringLiteral("focus left the dialog at press %1").arg(press)));
        }
        QTest::keyClick(page()->passwordField()->lineEdit(), Qt::Key_Return);
        // Both the main Return key and the keypad Enter are tried.
        QTest::keyClick(page()->emailField()->lineEdit(), Qt::Key_Enter);
        // A sign-in shows its spinner as the key is pressed: none started.
        QVERIFY(!page()->loading);
        QCOMPARE(m_session->shop().journalFor(loginPath).size(), 1);
        QCOMPARE(dialogs().size(), 1);

        // Enter on the focused OK closes the dialog; the focus goes back to the field.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(dialogs().isEmpty());
        // Focus goes back to the password field, which had it when the dialog opened.
        QCOMPARE(m_root->focusWidget(), page()->passwordField()->lineEdit());
        QVERIFY(!page()->loading);
        QCOMPARE(m_session->shop().journalFor(loginPath).size(), 1);
    }

    // A refused renewal sends the user back here; what the removed screens had
    // open goes with them, and the fresh sign-in screen has the keyboard.
    void refusedRenewalClosesTheDialogsOfTheRemovedScreens() {
        type(SandboxClient::sampleEmail, SandboxClient::samplePassword);
        submit();
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/documentList"});
        QWidget* list = m_root->navigator()->currentScreen();
        // A dialog opened on the list screen must close when that screen is removed.
        AppDialog::open(list, "Details", "An open dialog", {{"OK", {}}});
        QCOMPARE(dialogs().size(), 1);

        // With the access tokens expired and the refresh refused with 403, the next API call
        // throws AppError and the app returns to /login.
        m_session->shop().expireAccessTokens();
        m_session->shop().setFault("refresh", {.status = 403});
        QVERIFY_THROWS_EXCEPTION(AppError, await(ApiService::getDocuments()));
        QTRY_COMPARE(TestSupport::routesOf(m_root->navigator()), QStringList{"/login"});
        QVERIFY(dialogs().isEmpty());
        QVERIFY(!stored(CredentialStore::tokenKey));
        QVERIFY(!stored(CredentialStore::refreshTokenKey));
        // The new sign-in screen holds the focus, so a typed key lands in the e-mail field.
        QVERIFY(page()->isAncestorOf(m_root->focusWidget()));
        QTest::keyClick(m_root->windowHandle(), Qt::Key_X);
        // Compared in lower case, so the check passes whichever case the key event produces.
        QCOMPARE(page()->emailField()->text().toLower(), QStringLiteral("x"));
    }

    // From the focus the screen is given, Tab runs e-mail, password, Login,
    // Reset Password, the footer's Help & FAQs and back; Enter and Space press
    // the link; every control has a name a screen reader can say.
    void keyboardReachesEveryControl_data() {
        QTest::addColumn<int>("key");
        // Enter and Space must each activate the reset link.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardReachesEveryControl() {
        QFETCH(int, key);
        // Sets the origin the reset link builds its address from; the expected URL is that origin
        // followed by /my-account/lost-password/.
        qputenv("TAVREL_WEBSITE_ORIGIN", "https://shop.example.test");
        m_browser->opened.clear();
        QWindow* window = m_root->windowHandle();
        QVERIFY(window);
        window->requestActivate();
        // Focus and key events need an active window, so the test waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(window));
        page()->setFocus(Qt::OtherFocusReason);
        QWidget* help = page()->findChild<AppFooter*>()->helpLink();
        // The list ends with the e-mail field again because Tab from the footer link wraps back to
        // the start.
        const QList<QWidget*> expected{page()->emailField()->lineEdit(),
                                       page()->passwordField()->lineEdit(),
                                       page()->loginButton(),
                                       page()->resetLink(),
                                       help,
                                       page()->emailField()->lineEdit()};
        QCOMPARE(QApplication::focusWidget(), expected.first());
        // Starts at 1 because the first entry was checked just above, before any Tab.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == expected[i],
                     qPrintable(QStringLiteral("Tab %1 reached %2")
                                    .arg(i)
                                    .arg(QApplication::focusWidget()
                                             ? QString::fromLatin1(
                                                   QApplication::focusWidget()->metaObject()->className())
                                             : QStringLiteral("nothing"))));
        }
        // With focus back on the e-mail field, the reset link is not underlined.
        QVERIFY(!page()->resetLink()->font().underline());
        // Two Backtab presses from the e-mail field go through the help link and reach the reset
        // link.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), help);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), page()->resetLink());
        QVERIFY(page()->resetLink()->font().underline()); // the focus shows
        // The key is pressed on the focused link and opens the lost-password page through the URL
        // sink.
        QTest::keyClick(page()->resetLink(), Qt::Key(key));
        QCOMPARE(m_browser->opened, QList<QUrl>{QUrl("https://shop.example.test/my-account/lost-password/")});
        for (QWidget* control : {static_cast<QWidget*>(page()->loginButton()),
                                 static_cast<QWidget*>(page()->resetLink()), help}) {
            // Each control must expose a non-empty accessible name.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            QVERIFY(face);
            QVERIFY(!face->text(QAccessible::Name).isEmpty());
        }
        qunsetenv("TAVREL_WEBSITE_ORIGIN");
    }

    void resetPasswordOpensTheLostPasswordPage() {
        qputenv("TAVREL_WEBSITE_ORIGIN", "https://shop.example.test");
        m_browser->opened.clear();
        QLabel* link = page()->resetLink();
        // The link's visible text is checked as well as what clicking it opens.
        QCOMPARE(link->text(), QStringLiteral("Reset Password"));
        // A mouse click opens the same URL as the keyboard path.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(m_browser->opened, QList<QUrl>{QUrl("https://shop.example.test/my-account/lost-password/")});
        qunsetenv("TAVREL_WEBSITE_ORIGIN");
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
