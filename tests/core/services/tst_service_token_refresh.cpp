/*
 * Drives ApiService's token renewal against a sandbox shop started once per run; its journal
 * records each request, and faults shape the answers of its endpoints. Before each test, init
 * installs isolated settings with a fixed device id, resets the shop, empties the keychain and
 * installs a fresh fake navigation key that counts sign-in screens. cleanup collects the secrets
 * seen in the shop's journal, so that the last step can check none reached the console. The tests
 * cover one shared renewal for concurrent 401 answers, a single repeat of each request, and which
 * renewal failures clear the tokens and show sign-in and which keep them.
 */
#include "service_test_support.h"

#include "models/action_log_entry.h"
#include "services/settings_store.h"
#include "test_environment.h"
#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/network_failure.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <memory>
#include <vector>

using namespace ServiceTest;

// Renewal of an expired access token: once for every request waiting at the
// time, each request repeated once, and back to sign-in when renewal is impossible.
class TestServiceTokenRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_watch = std::make_unique<ConsoleWatch>();
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        // Requests go to the sandbox instance through the same variable that ServiceConfig reads
        // for the service origin.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        SettingsStore::setValue(SettingsStore::deviceIdKey, deviceId);
        m_shop->reset();
        clearKeychain();
        m_navigation = std::make_unique<FakeNavigationKey>();
        // rootNavigationKey points at this test's fake, so signInShown counts from zero in every
        // test.
        rootNavigationKey = m_navigation.get();
    }
    void cleanup() {
        // Cleared first, so a redirect that arrives after the test finds no screens rather than a
        // fake that init will replace.
        rootNavigationKey = nullptr;
        // The secrets are gathered per test because init resets the shop and its journal.
        m_secrets += secretsIn(m_shop->journal());
        m_settings.reset();
    }
    void cleanupTestCase() {
        clearKeychain();
        // Checked once at the end, against every secret that any test produced.
        verifyNoSecretOnConsole(*m_watch, m_secrets);
        m_watch.reset();
    }

    void concurrentExpiredRequestsShareOneRefresh() {
        const Tokens first = signIn(deviceId);
        m_shop->expireAccessTokens();
        // The renewal is slow, so every request meets its 401 while it runs.
        m_shop->setFault("refresh", {0, 1500, false, 1, std::nullopt});
        m_shop->clearJournal();

        // All twenty tasks are created before any is awaited, so each sends the expired token and
        // meets its 401 while the single renewal runs.
        std::vector<QCoro::Task<QList<Document>>> requests;
        for (int i = 0; i < 20; ++i)
            requests.push_back(ApiService::getDocuments());
        for (auto& request : requests)
            QCOMPARE(await(std::move(request)).size(), 10);

        // Expected trace: one refresh call, and each of the 20 document requests seen twice, first
        // with the old token and then repeated with the renewed one, 40 entries in all.
        const auto refreshes = m_shop->journalFor("/wp-json/api/token/refresh");
        QCOMPARE(refreshes.size(), 1);
        const std::optional<QString> renewed = stored(CredentialStore::tokenKey);
        QVERIFY(renewed && *renewed != first.access);
        // Renewal replaces only the access token; the refresh token stored at sign-in stays the
        // same.
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::optional<QString>(first.refresh));
        int withOld = 0, withNew = 0, other = 0;
        for (const auto& entry : m_shop->journalFor("/wp-json/api/documents")) {
            const QByteArray authorization = entry.header("Authorization");
            if (authorization == "Bearer " + first.access.toUtf8())
                ++withOld;
            else if (authorization == "Bearer " + renewed->toUtf8())
                ++withNew;
            else
                ++other;
        }
        QCOMPARE(withOld, 20);
        QCOMPARE(withNew, 20);
        QCOMPARE(other, 0);
        QCOMPARE(m_navigation->signInShown, 0);
    }

    // Once a renewal has finished, the next expiry must start a new one instead of reusing it: two
    // rounds give two refresh calls.
    void renewalAfterTheLastOneStartsAnew() {
        signIn(deviceId);
        for (int round = 0; round < 2; ++round) {
            m_shop->expireAccessTokens();
            QCOMPARE(await(ApiService::getDocuments()).size(), 10);
        }
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").size(), 2);
    }

    void accessTokenExpiresAfterItsLifetime() {
        // The one-second lifetime applies to the token issued at sign-in. Raising it again before
        // the request keeps the renewed token valid, so the trace is documents, refresh,
        // documents.
        m_shop->setAccessTokenLifetime(1);
        signIn(deviceId);
        m_shop->clearJournal();
        // The lifetime itself is under test: the token is refused once a second has passed.
        QTest::qWait(1500);
        m_shop->setAccessTokenLifetime(3600);
        QCOMPARE(await(ApiService::getDocuments()).size(), 10);
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").size(), 1);
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 2);
    }

    // Documents always answers 401 here, so after the successful renewal the request is repeated
    // once and the second 401 is thrown without another renewal: 2 document calls and 1 refresh.
    void repeatedRequestAnswered401IsReturned() {
        signIn(deviceId);
        m_shop->setFault("documents", {401, 0, false, -1, std::nullopt});
        m_shop->clearJournal();
        QString failure;
        try {
            await(ApiService::getDocuments());
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        QCOMPARE(failure, QStringLiteral("Exception: Error retrieving documents: 401"));
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 2);
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").size(), 1);
        QCOMPARE(m_navigation->signInShown, 0); // the renewal itself succeeded
    }

    // The repeat must send the identical body with a new Authorization header, and the shop stores
    // one action log, because the first attempt was refused.
    void postIsRepeatedWithTheSameBody() {
        signIn(deviceId);
        m_shop->expireAccessTokens();
        m_shop->clearJournal();
        await(ApiService::logAction(Actions::open, "42", nlohmann::ordered_json::object()));
        const auto logs = m_shop->journalFor("/wp-json/api/logs");
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs[1].body, logs[0].body);
        QVERIFY(logs[1].header("Authorization") != logs[0].header("Authorization"));
        QCOMPARE(m_shop->actionLogs().size(), 1u);
    }

    // The rows remove the device id, remove the refresh token, or store it as an empty string;
    // each case must skip the refresh call entirely.
    void noRefreshWithoutStoredValues_data() {
        QTest::addColumn<bool>("withDeviceId");
        QTest::addColumn<QString>("refreshToken"); // null: not stored
        QTest::newRow("no device id") << false << "stored";
        QTest::newRow("no refresh token") << true << QString();
        QTest::newRow("empty refresh token") << true << "";
    }
    void noRefreshWithoutStoredValues() {
        QFETCH(bool, withDeviceId);
        QFETCH(QString, refreshToken);
        const Tokens tokens = signIn(deviceId);
        if (!withDeviceId)
            SettingsStore::remove(SettingsStore::deviceIdKey);
        // A null QString means remove and an empty one means store an empty value, so both absence
        // and emptiness are covered.
        if (refreshToken.isNull())
            await(CredentialStore::remove(CredentialStore::refreshTokenKey));
        else if (refreshToken.isEmpty())
            await(CredentialStore::write(CredentialStore::refreshTokenKey, QString()));
        m_shop->expireAccessTokens();
        m_shop->clearJournal();

        // The first 401 leads straight to sign-out: no refresh, one documents call, both tokens
        // cleared. QTRY waits because the sign-in screen may appear after the exception.
        QVERIFY_THROWS_EXCEPTION(AppError, await(ApiService::getDocuments()));
        QTRY_COMPARE(m_navigation->signInShown, 1);
        QVERIFY(m_shop->journalFor("/wp-json/api/token/refresh").isEmpty());
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 1);
        QCOMPARE(stored(CredentialStore::tokenKey), std::nullopt);
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        Q_UNUSED(tokens);
    }

    // Each row is a refresh answer with no usable access token. Only the row whose body is not
    // JSON also writes an "Error during auto-refresh" line; the others sign out without one.
    void refusedRenewalSignsOut_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // with status
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("consoleLine"); // expected diagnostic start; empty: none
        QTest::newRow("refused 403") << 403 << QByteArray("{\"code\":\"no\"}") << false << QString();
        QTest::newRow("refused 401") << 401 << QByteArray("{\"code\":\"no\"}") << false << QString();
        QTest::newRow("200 without access_token") << 200 << QByteArray("{}") << false << QString();
        QTest::newRow("200 with null access_token")
            << 200 << QByteArray("{\"access_token\":null}") << false << QString();
        QTest::newRow("200 with a number")
            << 200 << QByteArray("{\"access_token\":42}") << false << QString();
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>oops</html>") << false
                                      << "Error during auto-refresh: FormatException";
    }
    void refusedRenewalSignsOut() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, consoleLine);
        signIn(deviceId);
        SandboxClient::Fault fault;
        fault.status = status;
        fault.drop = drop;
        if (!drop)
            fault.body = body;
        m_shop->setFault("refresh", fault);
        m_shop->expireAccessTokens();
        m_shop->clearJournal();
        // Lines are counted before the request, so only the diagnostics from this renewal are
        // examined.
        const qsizetype linesBefore = m_watch->lines().size();

        QString failure;
        try {
            await(ApiService::getDocuments());
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        // The request that met the 401 returns that answer.
        QCOMPARE(failure, QStringLiteral("Exception: Error retrieving documents: 401"));
        QTRY_COMPARE(m_navigation->signInShown, 1);
        QCOMPARE(stored(CredentialStore::tokenKey), std::nullopt);
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        // Sign-out clears both tokens but keeps the device id in settings.
        QCOMPARE(SettingsStore::string(SettingsStore::deviceIdKey), std::optional<QString>(deviceId));
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 1);
        QVERIFY(!m_shop->journalFor("/wp-json/api/token/refresh").isEmpty());
        const QStringList lines = m_watch->lines().mid(linesBefore);
        const bool lineWritten = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith("Error during auto-refresh: ");
        });
        // A diagnostic line must appear exactly when the row expects one, and then at least one
        // line must begin with that row's text.
        QCOMPARE(lineWritten, !consoleLine.isEmpty());
        if (!consoleLine.isEmpty())
            QVERIFY(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& line) { return line.startsWith(consoleLine); }));
    }

    // Five requests share one refused renewal. Each gets its own 401 back, none is repeated, and
    // sign-in is shown once.
    void concurrentRequestsWhoseRenewalIsRefused() {
        signIn(deviceId);
        m_shop->expireAccessTokens();
        // A slow refusal, so that every request meets its 401 while it runs.
        m_shop->setFault("refresh", {403, 1000, false, -1, std::nullopt});
        m_shop->clearJournal();

        std::vector<QCoro::Task<QList<Document>>> requests;
        for (int i = 0; i < 5; ++i)
            requests.push_back(ApiService::getDocuments());
        for (auto& request : requests) {
            QString failure;
            try {
                await(std::move(request));
            } catch (const AppError& error) {
                failure = error.displayText();
            }
            QCOMPARE(failure, QStringLiteral("Exception: Error retrieving documents: 401"));
        }
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").size(), 1);
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 5); // none repeated
        QTRY_COMPARE(m_navigation->signInShown, 1);
        QCOMPARE(stored(CredentialStore::tokenKey), std::nullopt);
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        // Those reads were answered after the clearing of any second redirect,
        // which shows the sign-in right after its clearing.
        QCOMPARE(m_navigation->signInShown, 1); // one redirect only
    }

    // Both rows are transport failures of the renewal. In one the connection is dropped; in the
    // other the answer takes 4000 ms, longer than the 1500 ms timeout set below. An empty
    // errorStart accepts any non-empty text.
    void renewalWithoutAnAnswerKeepsTheTokens_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("errorStart");
        // The renewal is slow in both, so that every request waits for it.
        QTest::newRow("connection dropped") << true << 800 << QString();
        QTest::newRow("time-out") << false << 4000 << "TimeoutException: ";
    }
    void renewalWithoutAnAnswerKeepsTheTokens() {
        QFETCH(bool, drop);
        QFETCH(int, delayMs);
        QFETCH(QString, errorStart);
        const Tokens tokens = signIn(deviceId);
        m_shop->expireAccessTokens();
        m_shop->setFault("refresh", {0, delayMs, drop, -1, std::nullopt});
        m_shop->clearJournal();
        // The previous timeout is saved here and restored right after the requests, before any
        // check can return early, so later tests keep the normal value.
        const std::chrono::milliseconds timeout = ApiService::transferTimeout();
        ApiService::setTransferTimeout(std::chrono::milliseconds(1500));
        const qsizetype linesBefore = m_watch->lines().size();

        std::vector<QCoro::Task<QList<Document>>> requests;
        for (int i = 0; i < 5; ++i)
            requests.push_back(ApiService::getDocuments());
        QStringList failures;
        for (auto& request : requests) {
            try {
                await(std::move(request));
                failures << "<no failure>";
            } catch (const NetworkFailure& error) {
                failures << error.displayText();
            } catch (const AppError& error) {
                failures << "<not a transport failure> " + error.displayText();
            }
        }
        ApiService::setTransferTimeout(timeout);
        // Every waiting request fails with the renewal's transport error.
        QCOMPARE(failures.size(), 5);
        QVERIFY2(!failures.first().isEmpty() && failures.first().startsWith(errorStart),
                 qPrintable(failures.first()));
        // All five texts equal the first one, so every waiting request received the renewal's own
        // error.
        QCOMPARE(failures.count(failures.first()), 5);
        // One renewal for all. Counted on the client: the network layer resends a
        // request whose connection closed before any answer, so the shop may see more.
        const QStringList lines = m_watch->lines().mid(linesBefore);
        QCOMPARE(lines.filter(QRegularExpression("^Refreshing token: ")).size(), 1);
        QVERIFY(!m_shop->journalFor("/wp-json/api/token/refresh").isEmpty());
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents").size(), 5);
        // The console line carries the same text as the thrown errors.
        QVERIFY(lines.contains("Error during auto-refresh: " + failures.first()));

        // Both tokens stay, and so does the user: read after the clearing that a
        // redirect would have started, which shows the sign-in once it is done.
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>(tokens.access));
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::optional<QString>(tokens.refresh));
        QCOMPARE(m_navigation->signInShown, 0);

        // The next 401 renews again, with the refresh token that was kept.
        m_shop->clearFaults();
        m_shop->clearJournal();
        // With the faults cleared, the trace is documents answered 401, one refresh with the kept
        // refresh token, then documents again with all 10 items.
        QCOMPARE(await(ApiService::getDocuments()).size(), 10);
        QCOMPARE(m_shop->journalFor("/wp-json/api/token/refresh").size(), 1);
        QCOMPARE(m_navigation->signInShown, 0);
        const std::optional<QString> renewed = stored(CredentialStore::tokenKey);
        QVERIFY(renewed && *renewed != tokens.access);
    }

    void renewalRefusedByTlsKeepsTheTokens() {
        const Tokens tokens = signIn(deviceId);
        // A second sandbox instance at an origin whose TLS handshake must fail, so _doRefresh
        // fails in the transport layer before any answer.
        const QString untrusted = SandboxClient::fromEnvironment().startInstance(false).origin();
        qputenv("TAVREL_SERVICE_ORIGIN", untrusted.toUtf8());
        bool transportFailure = false;
        try {
            await(ApiService::_doRefresh());
        } catch (const NetworkFailure& error) {
            transportFailure = error.code() == QNetworkReply::SslHandshakeFailedError;
        }
        // The origin is restored before the check, so a failure here cannot leave later tests
        // pointed at the other instance.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        QVERIFY(transportFailure);
        // Read after the clearing that a redirect would have started.
        QCOMPARE(stored(CredentialStore::tokenKey), std::optional<QString>(tokens.access));
        QCOMPARE(stored(CredentialStore::refreshTokenKey), std::optional<QString>(tokens.refresh));
        QCOMPARE(m_navigation->signInShown, 0);
    }

    // After a refused renewal signs out, the next sign-in request still carries the original
    // device id, read back from settings.
    void nextSignInKeepsTheDeviceId() {
        signIn(deviceId);
        m_shop->setFault("refresh", {403, 0, false, 1, std::nullopt});
        m_shop->expireAccessTokens();
        QVERIFY_THROWS_EXCEPTION(AppError, await(ApiService::getDocuments()));
        QTRY_COMPARE(m_navigation->signInShown, 1);
        m_shop->clearJournal();
        signIn(*SettingsStore::string(SettingsStore::deviceIdKey));
        QVERIFY(m_shop->journal().at(0).body.contains("\"device_id\":\"" + deviceId + "\""));
    }

    // With no navigation key, a refused renewal returns false and still clears both tokens, but no
    // screen is shown. QTRY waits because the clearing may finish after the call returns.
    void redirectWithoutScreens() {
        rootNavigationKey = nullptr;
        signIn(deviceId);
        m_shop->setFault("refresh", {403, 0, false, 1, std::nullopt});
        QVERIFY(!await(ApiService::_doRefresh()));
        QTRY_COMPARE(stored(CredentialStore::refreshTokenKey), std::nullopt);
        QCOMPARE(stored(CredentialStore::tokenKey), std::nullopt);
        QCOMPARE(m_navigation->signInShown, 0);
    }

    // The rows cover no navigation, navigation without a locale, and three locales. The expected
    // language is the two-letter code, and iw is sent as he.
    void renewalSendsLanguageSystemAndVersion_data() {
        QTest::addColumn<bool>("withScreens");
        QTest::addColumn<QString>("locale"); // empty: no screen context
        QTest::addColumn<QString>("language");
        QTest::newRow("no root navigation") << false << QString() << "en";
        QTest::newRow("no screen yet") << true << QString() << "en";
        QTest::newRow("German (Switzerland)") << true << "de_CH"
                                              << "de";
        QTest::newRow("Hebrew reported as iw") << true << "iw_IL"
                                               << "he";
        QTest::newRow("Italian") << true << "it_IT"
                                 << "it";
    }
    void renewalSendsLanguageSystemAndVersion() {
        QFETCH(bool, withScreens);
        QFETCH(QString, locale);
        QFETCH(QString, language);
        if (!withScreens)
            rootNavigationKey = nullptr;
        else if (!locale.isEmpty())
            m_navigation->locale = QLocale(locale);
        const Tokens tokens = signIn(deviceId);
        m_shop->clearJournal();
        QVERIFY(await(ApiService::_doRefresh()));
        const auto refreshes = m_shop->journal();
        QCOMPARE(refreshes.size(), 1);
        // ordered_json keeps insertion order, so comparing the dumped bytes checks the key order
        // and exact serialization as well as the values.
        nlohmann::ordered_json body;
        body["refresh_token"] = tokens.refresh.toStdString();
        body["os"] = "linux " + QSysInfo::productVersion().toStdString();
        body["app_version"] = AppInfo::version().toStdString();
        body["language"] = language.toStdString();
        body["device_id"] = deviceId.toStdString();
        const QByteArray expected = QByteArray::fromStdString(body.dump());
        QCOMPARE(refreshes[0].body, expected);
        QCOMPARE(ApiService::_getOS(), "linux " + QSysInfo::productVersion());
        QCOMPARE(ApiService::_getAppVersion(), AppInfo::version());
        // The app version must be three numbers separated by dots.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(ApiService::_getAppVersion()).hasMatch());
        const std::optional<QString> renewed = stored(CredentialStore::tokenKey);
        QVERIFY(renewed && *renewed != tokens.access);
    }

private:
    // The fixed device id that init stores in settings before every test, and that requests are
    // expected to carry.
    const QByteArray deviceId = "6f1d2c3b-4a5e-4f60-8b7a-9c0d1e2f3a4b";
    std::unique_ptr<ConsoleWatch> m_watch;
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<FakeNavigationKey> m_navigation;
    // Accumulates across all tests for the console check in cleanupTestCase.
    QStringList m_secrets;
};

QTEST_GUILESS_MAIN(TestServiceTokenRefresh)
#include "tst_service_token_refresh.moc"
