/*
 * Checks StartupCheck::run, which picks an Outcome from the stored tokens, the refresh answer and
 * the shop's version settings. Each row may sign in, sets the shop's latest and minimum versions
 * and may install a fault on the refresh endpoint, then runs the check with version "1.0.0" and
 * language "it". It then checks the outcome, what is left of both stored tokens, whether a refresh
 * request was sent, an expected console line and that the device id is unchanged. For
 * UpdateAvailable, the same StartupCheck instance must later store the renewed token through
 * keepRenewedToken, so state from run carries over to that second call.
 */
#include "service_test_support.h"

#include "services/settings_store.h"
#include "services/startup_check.h"
#include "test_environment.h"

using namespace ServiceTest;
using Outcome = StartupCheck::Outcome;

// The start-up decision without its screen, against a shop of its own.
class TestStartupCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        SettingsStore::setValue(SettingsStore::deviceIdKey, deviceId);
        m_shop->reset();
        clearKeychain();
    }
    void cleanup() { m_settings.reset(); }
    void cleanupTestCase() { clearKeychain(); }

    void outcome_data() {
        QTest::addColumn<bool>("signedIn");
        // A status of 0 with drop false installs no fault at all.
        QTest::addColumn<int>("status"); // 0: the shop's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<Outcome>("expected");
        QTest::addColumn<QString>("accessToken"); // "none", "kept", "renewed"
        QTest::addColumn<bool>("refreshTokenKept");
        QTest::addColumn<QString>("consoleLine"); // a line that starts so; empty: none expected
        // Without a sign-in no refresh request is sent, no token is stored and the outcome is
        // SignIn.
        QTest::newRow("nothing stored") << false << 0 << QByteArray() << false << ""
                                        << "" << Outcome::SignIn << "none" << false << QString();
        // A 401 from refresh removes both tokens and leads back to sign-in.
        QTest::newRow("refused") << true << 401 << QByteArray("{}") << false << ""
                                 << "" << Outcome::SignIn << "none" << false
                                 << "Refresh token response status: 401";
        // A dropped connection or a body that is not JSON gives Unreachable and keeps both tokens
        // untouched.
        QTest::newRow("connection dropped")
            << true << 0 << QByteArray() << true << ""
            << "" << Outcome::Unreachable << "kept" << true << "Token refresh failed: ";
        QTest::newRow("answer that is not JSON")
            << true << 200 << QByteArray("<html>busy</html>") << false << ""
            << "" << Outcome::Unreachable << "kept" << true << "Token refresh failed: FormatException";
        QTest::newRow("up to date") << true << 0 << QByteArray() << false << ""
                                    << "" << Outcome::DocumentList << "renewed" << true
                                    << "[Version Check] Versione aggiornata (";
        // Latest 99.0.0 is above the running 1.0.0 with no minimum, so the update is offered and
        // the old access token stays until keepRenewedToken.
        QTest::newRow("update offered: the token waits for the dialog")
            << true << 0 << QByteArray() << false << "99.0.0"
            << "" << Outcome::UpdateAvailable << "kept" << true << "[Version Check] Versione corrente (";
        // A minimum of 99.0.0 blocks the app; the stored access token stays the one from sign-in.
        QTest::newRow("blocked: the renewed token is never stored")
            << true << 0 << QByteArray() << false << "99.0.0"
            << "99.0.0" << Outcome::UpdateRequired << "kept" << true << "[Version Check] Versione corrente (";
        // A numeric access_token gives SignIn, yet both stored tokens are kept.
        QTest::newRow("access token that is not a string")
            << true << 200 << QByteArray(R"({"access_token":42})") << false << ""
            << "" << Outcome::SignIn << "kept" << true << "Start-up check failed: ";
    }
    void outcome() {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, latest);
        QFETCH(QString, minimum);
        QFETCH(Outcome, expected);
        QFETCH(QString, accessToken);
        QFETCH(bool, refreshTokenKept);
        QFETCH(QString, consoleLine);
        Tokens tokens;
        if (signedIn)
            tokens = signIn(deviceId);
        // Rows that leave the versions blank pass empty strings.
        m_shop->setVersions(latest.toStdString(), minimum.toStdString());
        if (status != 0 || drop) {
            SandboxClient::Fault fault;
            fault.status = status;
            fault.drop = drop;
            // The body is sent only with a status fault, since a dropped connection sends no
            // answer.
            if (!drop)
                fault.body = body;
            m_shop->setFault("refresh", fault);
        }
        m_shop->clearJournal();
        ConsoleWatch console;

        StartupCheck check;
        QCOMPARE(await(check.run("1.0.0", "it")), expected);

        const std::optional<QString> access = stored(CredentialStore::tokenKey);
        if (accessToken == QLatin1String("none"))
            QCOMPARE(access, std::nullopt);
        else if (accessToken == QLatin1String("kept"))
            QCOMPARE(access, std::optional<QString>(tokens.access));
        else
            QVERIFY(access && !access->isEmpty() && *access != tokens.access);
        if (refreshTokenKept)
            QCOMPARE(stored(CredentialStore::refreshTokenKey), std::optional<QString>(tokens.refresh));
        else
            QCOMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        // At least one refresh request is sent exactly when a sign-in was done, whatever the
        // answer.
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").isEmpty(), !signedIn);
        // Any console line with this prefix passes; on failure all lines are printed.
        if (!consoleLine.isEmpty())
            QVERIFY2(std::any_of(console.lines().begin(), console.lines().end(),
                                 [&](const QString& line) { return line.startsWith(consoleLine); }),
                     qPrintable(console.lines().join('\n')));
        // The deviceId is never touched.
        QCOMPARE(SettingsStore::string(SettingsStore::deviceIdKey), std::optional<QString>(deviceId));

        if (expected == Outcome::UpdateAvailable) {
            // Once the user has closed the offer, the renewed token is stored.
            QCOMPARE(await(check.keepRenewedToken()), Outcome::DocumentList);
            const std::optional<QString> renewed = stored(CredentialStore::tokenKey);
            QVERIFY(renewed && !renewed->isEmpty() && *renewed != tokens.access);
        }
    }

    void renewalSendsTheGivenVersionAndLanguage() {
        signIn(deviceId);
        m_shop->clearJournal();
        StartupCheck check;
        // An empty version and "he" must reach the request body unchanged, with app_version as an
        // empty string and not left out.
        QCOMPARE(await(check.run("", "he")), Outcome::DocumentList);
        const auto requests = m_shop->journalFor("/wp-json/api/token/refresh");
        // The check sends exactly one renewal, whose body is parsed as JSON.
        QCOMPARE(requests.size(), 1);
        const auto body = nlohmann::json::parse(requests.first().body.toStdString());
        QCOMPARE(body.at("app_version").get<std::string>(), std::string());
        QCOMPARE(body.at("language").get<std::string>(), std::string("he"));
        QCOMPARE(QString::fromStdString(body.at("os").get<std::string>()), ApiService::_getOS());
    }

private:
    const QByteArray deviceId = "0b7c1e52-9a3d-4f1e-8c2b-5d6e7f809a1b";
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
};

QTEST_GUILESS_MAIN(TestStartupCheck)
#include "tst_startup_check.moc"
