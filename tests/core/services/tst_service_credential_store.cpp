/*
 * Runs CredentialStore's read, write and remove against a real Secret Service, and reads the
 * stored entries back through the secret-tool command to compare. init empties the keychain before
 * every test and row, so each test may expect nothing to be stored at its start. await blocks on
 * each asynchronous job before the next step.
 */
#include "services/credential_store.h"
#include "utils/app_error.h"

#include "test_environment.h"

#include <QProcess>
#include <QTest>

#include "service_test_support.h"

using namespace ServiceTest;

// The tokens in the real Secret Service (gnome-keyring in the private D-Bus
// session of tests/services/10-keychain.service.sh), checked from outside the
// application with secret-tool.
class TestServiceCredentialStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Stops at once without a session bus address, because every keychain call in these tests
    // needs the private keyring's bus.
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run through tests/services/with-services: it starts the private keyring");
    }
    void init() { clearKeychain(); }
    void cleanupTestCase() { clearKeychain(); }

    void writeReadAndRemoveThroughTheKeychain_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("access token") << CredentialStore::tokenKey << "at-0123456789abcdef";
        // Non-ASCII characters in the refresh token row also check the UTF-8 round trip through
        // the keychain and through secret-tool's output.
        QTest::newRow("refresh token") << CredentialStore::refreshTokenKey << "rt-ünïcødé-€-✓";
    }
    void writeReadAndRemoveThroughTheKeychain() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The first nullopt relies on init having cleared the keychain before this row.
        QCOMPARE(await(CredentialStore::read(key)), std::nullopt);

        await(CredentialStore::write(key, value));
        QCOMPARE(await(CredentialStore::read(key)), std::optional<QString>(value));
        // A read by another program shows the value is held in the Secret Service under the
        // service name and key, not only inside this process.
        QCOMPARE(lookUpOutside(key), value);

        // A write to a key that already holds a value must replace it, so the next read returns
        // the renewed text.
        await(CredentialStore::write(key, value + "-renewed"));
        QCOMPARE(await(CredentialStore::read(key)), std::optional<QString>(value + "-renewed"));

        await(CredentialStore::remove(key));
        QCOMPARE(await(CredentialStore::read(key)), std::nullopt);
        // After remove, secret-tool prints nothing, which reads back as an empty QString.
        QCOMPARE(lookUpOutside(key), QString());
    }

    // Removing the access token must leave the refresh token in place, so entries are told apart
    // by their key.
    void keysAreIndependent() {
        await(CredentialStore::write(CredentialStore::tokenKey, "a"));
        await(CredentialStore::write(CredentialStore::refreshTokenKey, "b"));
        await(CredentialStore::remove(CredentialStore::tokenKey));
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)), std::nullopt);
        QCOMPARE(await(CredentialStore::read(CredentialStore::refreshTokenKey)), std::optional<QString>("b"));
    }

    // The key is absent after init, and remove must still complete without throwing.
    void removingAMissingKeySucceeds() {
        await(CredentialStore::remove(CredentialStore::tokenKey));
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)), std::nullopt);
    }

private:
    // What the Secret Service holds for the key, read by another program.
    static QString lookUpOutside(const QString& key) {
        QProcess tool;
        tool.start("secret-tool", {"lookup", "server", CredentialStore::serviceName(), "user", key});
        // A lookup that runs past ten seconds returns a marker text, which fails the comparison
        // with a readable value instead of hanging.
        if (!tool.waitForFinished(10000))
            return QStringLiteral("<secret-tool did not finish>");
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
};

QTEST_GUILESS_MAIN(TestServiceCredentialStore)
#include "tst_service_credential_store.moc"
