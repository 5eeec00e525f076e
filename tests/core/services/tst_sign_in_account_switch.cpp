/*
 * Checks that after a logout that removes only the access token, the refresh token used for the
 * next renewal comes from the second sign-in. The shop's origin is set once for the case. init
 * gives each test fresh settings, a reset shop, an empty keychain and a FakeNavigationKey
 * installed as rootNavigationKey, which cleanup sets back to null. The data-driven test signs in
 * the sample account, drops the access token, signs in a second account, expires access tokens on
 * the shop and lists documents. It then checks the refresh requests in the journal, the document
 * count and whether the sign-in screen was shown.
 */
#include "service_test_support.h"

#include "services/settings_store.h"
#include "services/sign_in.h"
#include "test_environment.h"
#include "utils/app_error.h"

#include <memory>

using namespace ServiceTest;

// One customer logs out (only the access token goes) and another signs in: the
// next renewal belongs to the second sign-in, never to the first customer.
class TestSignInAccountSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_watch = std::make_unique<ConsoleWatch>();
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    }
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        m_shop->reset();
        clearKeychain();
        m_navigation = std::make_unique<FakeNavigationKey>();
        // A raw pointer to the fixture-owned fake; cleanup nulls it before the next init replaces
        // the fake.
        rootNavigationKey = m_navigation.get();
    }
    void cleanup() {
        rootNavigationKey = nullptr;
        m_secrets += secretsIn(m_shop->journal());
        m_settings.reset();
    }
    void cleanupTestCase() {
        clearKeychain();
        verifyNoSecretOnConsole(*m_watch, m_secrets);
        m_watch.reset();
    }

    void renewalBelongsToTheLastSignIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // A count of -1 means the document request ends in an AppError and the app returns to the
        // sign-in screen.
        QTest::addColumn<int>("documentsAfter401"); // -1: back to sign-in
        // The walk-in account's sign-in answer has no refresh token, so after the 401 nothing can
        // renew; the collector's own token renews and lists 2 documents.
        QTest::newRow("answer without refresh token")
            << SandboxClient::walkInEmail << SandboxClient::walkInPassword << -1;
        QTest::newRow("answer with its own refresh token")
            << SandboxClient::collectorEmail << SandboxClient::collectorPassword << 2;
    }
    void renewalBelongsToTheLastSignIn() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, documentsAfter401);

        QCOMPARE(await(SignIn::signIn(SandboxClient::sampleEmail, SandboxClient::samplePassword)),
                 std::nullopt);
        const std::optional<QString> firstRefresh = stored(CredentialStore::refreshTokenKey);
        QVERIFY(firstRefresh && !firstRefresh->isEmpty());
        // Logout: the access token goes, the refresh token stays.
        await(CredentialStore::remove(CredentialStore::tokenKey));
        QCOMPARE(stored(CredentialStore::refreshTokenKey), firstRefresh);

        QCOMPARE(await(SignIn::signIn(email, password)), std::nullopt);
        const std::optional<QString> secondRefresh = stored(CredentialStore::refreshTokenKey);
        // The second refresh token must differ from the first, either because it is absent or
        // because it is new.
        QVERIFY(secondRefresh != firstRefresh);
        // A refresh token is stored only in the row that expects a renewal; in the walk-in row
        // none is left at all, not even the first customer's.
        QCOMPARE(secondRefresh.has_value(), documentsAfter401 >= 0);

        // Expired access tokens make the next request get a 401, which starts the renewal path
        // under test.
        m_shop->expireAccessTokens();
        m_shop->clearJournal();
        int documents = -1;
        // An AppError leaves documents at -1, the value the walk-in row expects.
        try {
            documents = int(await(ApiService::getDocuments()).size());
        } catch (const AppError&) {
        }
        const auto renewals = m_shop->journalFor("/wp-json/api/token/refresh");
        // Every refresh request is searched for the first token's bytes, so no renewal may carry
        // it.
        for (const auto& renewal : renewals)
            QVERIFY2(!renewal.body.contains(firstRefresh->toUtf8()),
                     "renewed with the first customer's token");
        QCOMPARE(documents, documentsAfter401);
        if (documentsAfter401 < 0) {
            QVERIFY(renewals.isEmpty());
            // QTRY_COMPARE polls, so the navigation may happen after the awaited request has
            // already returned.
            QTRY_COMPARE(m_navigation->signInShown, 1);
            QCOMPARE(stored(CredentialStore::tokenKey), std::nullopt);
        } else {
            // Exactly one renewal is sent and the sign-in screen stays hidden.
            QCOMPARE(renewals.size(), 1);
            QCOMPARE(m_navigation->signInShown, 0);
        }
    }

private:
    std::unique_ptr<ConsoleWatch> m_watch;
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<FakeNavigationKey> m_navigation;
    QStringList m_secrets;
};

QTEST_GUILESS_MAIN(TestSignInAccountSwitch)
#include "tst_sign_in_account_switch.moc"
