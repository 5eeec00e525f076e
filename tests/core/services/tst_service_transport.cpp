/*
 * Checks that every service operation reports transport failures as a NetworkFailure that carries
 * a QNetworkReply code and readable text. initTestCase starts two sandbox instances: the one
 * started with true is the shop, and for the one started with false only its origin is kept. init
 * points TAVREL_SERVICE_ORIGIN at the shop, resets the shop and clears the keychain before each
 * test. Most tests sign in, install a fault on the operation's endpoint with setFault, run the
 * operation through failureOf and inspect the caught failure. cleanup restores the 30-second
 * transfer timeout and gathers secrets from the shop's journal, and cleanupTestCase checks that
 * none of them reached the console.
 */
#include "service_test_support.h"

#include "models/action_log_entry.h"
#include "services/settings_store.h"
#include "test_environment.h"
#include "utils/network_failure.h"

#include <QTimer>

#include <memory>

using namespace ServiceTest;

// Failures below HTTP: a certificate nobody trusts, a dropped connection, a
// refused connection, a service that stops sending. Each request fails with
// the network layer's own text; TLS is never bypassed.
class TestServiceTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // The watch lives for the whole test case and is handed to verifyNoSecretOnConsole only in
        // cleanupTestCase, after every test has run.
        m_watch = std::make_unique<ConsoleWatch>();
        const SandboxClient shared = SandboxClient::fromEnvironment();
        // The instance started with false serves the origin that the certificate test expects to
        // fail the TLS handshake; only its origin string is kept, not a client for it.
        m_shop = std::make_unique<SandboxClient>(shared.startInstance(true));
        m_stranger = shared.startInstance(false).origin();
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        // IsolatedSettings is replaced for every test, so the device id has to be written again
        // each time.
        SettingsStore::setValue(SettingsStore::deviceIdKey, deviceId);
        // The origin is set again before each test because the certificate and refused-connection
        // tests point the variable elsewhere.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        m_shop->reset();
        clearKeychain();
    }
    void cleanup() {
        // silentServiceTimesOut lowers the limit to 800 ms; cleanup also runs after a failed test,
        // so the next test always starts with 30 seconds.
        ApiService::setTransferTimeout(std::chrono::seconds(30));
        // The journal is read before the next init resets the shop, so secrets from every test add
        // up for the final console check.
        m_secrets += secretsIn(m_shop->journal());
        m_settings.reset();
    }
    void cleanupTestCase() {
        clearKeychain();
        verifyNoSecretOnConsole(*m_watch, m_secrets);
        m_watch.reset();
    }

    // One row per operation: login, refresh, documents, document and logs.
    void untrustedCertificateFailsEveryRequest_data() { operations(); }
    void untrustedCertificateFailsEveryRequest() {
        QFETCH(QString, operation);
        // A valid session on the trusted shop, so that only the certificate differs.
        const Tokens tokens = signIn(deviceId);
        // The origin is switched only after signIn, so the tokens come from the trusted shop; the
        // test relies on the next request reading the changed variable.
        qputenv("TAVREL_SERVICE_ORIGIN", m_stranger.toUtf8());
        const std::optional<NetworkFailure> failure = failureOf(operation, tokens);
        QVERIFY2(failure.has_value(), "a request to an untrusted certificate succeeded");
        QCOMPARE(failure->code(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(!failure->displayText().startsWith("Exception: "));
        QVERIFY(!failure->displayText().isEmpty());

        // The same request reaches the trusted shop.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
        // The journal is cleared so that the size check below counts only the repeated request:
        // exactly one entry means the shop saw it once.
        m_shop->clearJournal();
        QCOMPARE(failureOf(operation, tokens), std::nullopt);
        QCOMPARE(m_shop->journal().size(), 1);
    }

    void droppedConnectionFails_data() { operations(); }
    void droppedConnectionFails() {
        QFETCH(QString, operation);
        const Tokens tokens = signIn(deviceId);
        // Each operation's endpoint name is the fault key, so only the request under test is
        // affected; it must surface as RemoteHostClosedError.
        m_shop->setFault(endpointOf(operation), {0, 0, true, -1, std::nullopt});
        const std::optional<NetworkFailure> failure = failureOf(operation, tokens);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->code(), QNetworkReply::RemoteHostClosedError);
        QVERIFY(!failure->displayText().startsWith("Exception: "));
    }

    void silentServiceTimesOut_data() { operations(); }
    void silentServiceTimesOut() {
        QFETCH(QString, operation);
        const Tokens tokens = signIn(deviceId);
        // The 800 ms limit is below the 2500 in the fault, so the transfer timer fires first; the
        // expected text shows the limit in seconds, with 800 ms written as 0.8.
        ApiService::setTransferTimeout(std::chrono::milliseconds(800));
        m_shop->setFault(endpointOf(operation), {0, 2500, false, 1, std::nullopt});
        const std::optional<NetworkFailure> failure = failureOf(operation, tokens);
        QVERIFY(failure.has_value());
        QVERIFY2(failure->displayText().startsWith(
                     "TimeoutException: no answer from 127.0.0.1 within 0.8 seconds"),
                 qPrintable(failure->displayText()));
    }

    // An answer that announces a chunk of 2^63 bytes and then ends: a clean
    // transport failure, not a crash, an endless read or a huge allocation.
    void absurdChunkSizeFails_data() { operations(); }
    void absurdChunkSizeFails() {
        QFETCH(QString, operation);
        const Tokens tokens = signIn(deviceId);
        // Fields not named in the designated initializer keep their defaults, so the absurd chunk
        // is the only fault.
        m_shop->setFault(endpointOf(operation), {.absurdChunk = true});
        const std::optional<NetworkFailure> failure = failureOf(operation, tokens);
        QVERIFY2(failure.has_value(), "an answer with an absurd chunk size was taken as complete");
        QVERIFY(!failure->displayText().isEmpty());
        QVERIFY(!failure->displayText().startsWith("Exception: "));
    }

    // The body stops after a few bytes although its length was announced.
    void answerCutOffFails_data() {
        // Two rows per operation, one cut off before any body byte and one after 10 bytes; the
        // logs operation has no row here.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("bytes");
        for (const char* operation : {"login", "refresh", "documents", "document"}) {
            QTest::addRow("%s, nothing", operation) << QString::fromLatin1(operation) << 0;
            QTest::addRow("%s, 10 bytes", operation) << QString::fromLatin1(operation) << 10;
        }
    }
    void answerCutOffFails() {
        QFETCH(QString, operation);
        QFETCH(int, bytes);
        const Tokens tokens = signIn(deviceId);
        m_shop->setFault(endpointOf(operation), {.truncateAfterBytes = bytes});
        const std::optional<NetworkFailure> failure = failureOf(operation, tokens);
        QVERIFY2(failure.has_value(), "a cut-off answer was taken as complete");
        QCOMPARE(failure->code(), QNetworkReply::RemoteHostClosedError);
    }

    // The sign-in request never holds up the thread that awaits it.
    void signInKeepsTheEventLoopRunning() {
        // Only the next login is delayed, by 1500 ms; times 1 limits the fault to that one
        // request.
        m_shop->setFault("login", {.delayMs = 1500, .times = 1});
        int ticks = 0;
        QTimer timer;
        // At 50 ms per tick the 1500 ms delay gives room for 30 ticks, and the check asks for at
        // least 10 of them.
        timer.setInterval(50);
        // The lambda captures ticks by reference, which holds because the timer is stopped before
        // the function returns.
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();
        const ApiResponse answer =
            await(ApiService::login(SandboxClient::sampleEmail, SandboxClient::samplePassword, deviceId));
        timer.stop();
        QCOMPARE(answer.statusCode, 200);
        // 30 ticks fit into the delay; a blocked loop gets at most one.
        QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 timer ticks during the sign-in").arg(ticks)));
    }

    void refusedConnectionFails() {
        // The test expects nothing to accept connections on port 1 of the loopback address, so the
        // connection is refused.
        qputenv("TAVREL_SERVICE_ORIGIN", "https://127.0.0.1:1");
        // Login needs no tokens, so an empty Tokens is passed.
        const std::optional<NetworkFailure> failure = failureOf("login", {});
        QVERIFY(failure.has_value());
        QCOMPARE(failure->code(), QNetworkReply::ConnectionRefusedError);
        // A stored access token is placed before the document list request, and the failure must
        // still be the refused connection.
        await(CredentialStore::write(CredentialStore::tokenKey, "x"));
        const std::optional<NetworkFailure> listFailure = failureOf("documents", {});
        QVERIFY(listFailure.has_value());
        QCOMPARE(listFailure->code(), QNetworkReply::ConnectionRefusedError);
    }

private:
    static void operations() {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"login", "refresh", "documents", "document", "logs"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    // The operation name is used unchanged as the endpoint key given to setFault.
    static QString endpointOf(const QString& operation) { return operation; }

    // Runs one operation; the transport failure it ends with, if any.
    std::optional<NetworkFailure> failureOf(const QString& operation, const Tokens& tokens) {
        // Only NetworkFailure is caught; any other exception leaves failureOf and fails the test.
        try {
            if (operation == QLatin1String("login"))
                await(ApiService::login(SandboxClient::sampleEmail, SandboxClient::samplePassword, deviceId));
            else if (operation == QLatin1String("refresh"))
                await(ApiService::refreshToken("1.0.0", deviceId, "en", "linux 12", tokens.refresh));
            else if (operation == QLatin1String("documents"))
                await(ApiService::getDocuments());
            else if (operation == QLatin1String("document"))
                await(ApiService::getDocumentDetails("atlas-of-patterns"));
            else
                await(ApiService::logAction(Actions::open, "atlas-of-patterns",
                                            nlohmann::ordered_json::object()));
        } catch (const NetworkFailure& failure) {
            return failure;
        }
        // An empty result means the operation completed without a transport failure; its answer is
        // discarded.
        return std::nullopt;
    }

    // Written to settings in init and passed to login and refresh, so every request in a test
    // carries the same device id.
    const QByteArray deviceId = "a3c1e5f7-0b2d-4e6f-8a9c-1d3e5f7a9b0c";
    std::unique_ptr<ConsoleWatch> m_watch;
    std::unique_ptr<SandboxClient> m_shop;
    QString m_stranger;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    QStringList m_secrets;
};

QTEST_GUILESS_MAIN(TestServiceTransport)
#include "tst_service_transport.moc"
