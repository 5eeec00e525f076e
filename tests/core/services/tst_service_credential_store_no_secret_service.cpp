/*
 * Starts a private dbus-daemon that offers no services, points the session bus address at it, and
 * checks two outcomes of CredentialStore::write. While the test process itself owns
 * org.freedesktop.secrets, a write must fail with a keychain error that never shows the value.
 * Once the name is free, a write must fall back to memory, set the session-only flag and give its
 * notice once. QtTest runs the slots in declaration order, so the failing case runs first and
 * still sees sessionOnly as false.
 */
#include "services/credential_store.h"
#include "utils/app_error.h"

#include "test_environment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "service_test_support.h"

using namespace ServiceTest;

// A session bus is there but the Secret Service is not: the sign-in is kept in
// memory. A Secret Service that is there and fails is a keychain failure, as before.
class TestServiceCredentialStoreNoSecretService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        QVERIFY(m_folder.isValid());
        // A bus that offers nothing and activates nothing.
        const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
        // The socket and the configuration both sit in m_folder, so each run uses its own paths.
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The policy lets any client own any name and send anywhere. No service folder is
        // configured, so nothing can be activated, and the secrets name exists only while a test
        // claims it.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                         "<busconfig><type>session</type><listen>%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>")
                         .arg(address)
                         .toUtf8());
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile")});
        QVERIFY(m_bus.waitForStarted(10000));
        // waitForStarted only shows that the process runs; the socket file appearing shows the
        // daemon is listening before any client connects.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_folder.filePath(QStringLiteral("bus"))), 10000);
        // Before the first keychain job: libsecret connects to this bus once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        m_watch = std::make_unique<ConsoleWatch>();
    }
    // The watch is released before the daemon stops, and the wait is bounded so a daemon that will
    // not exit cannot stall teardown.
    void cleanupTestCase() {
        m_watch.reset();
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    // Someone owns the Secret Service's name but answers nothing sensible: a
    // keychain that fails, not a missing one.
    void failingSecretServiceKeepsTheMessage() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        // Owning the well-known name without answering its calls makes the Secret Service present
        // but failing.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
        QString failure;
        try {
            await(CredentialStore::write(CredentialStore::tokenKey, "at-must-not-leak"));
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        // The name is released before any check, so a failed check cannot leave it owned for the
        // next test, which needs it absent.
        QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY2(failure.startsWith("Exception: The system keychain could not store \"token\": "),
                 qPrintable(failure));
        // The message must name the key, as checked above, but never the value being stored.
        QVERIFY(!failure.contains("at-must-not-leak"));
        // A keychain that fails must not switch to memory, so neither the flag nor the one-time
        // notice appears.
        QVERIFY(!CredentialStore::sessionOnly());
        QVERIFY(!CredentialStore::takeSessionOnlyNotice());
    }

    void missingSecretServiceKeepsTheValueForTheSession() {
        await(CredentialStore::write(CredentialStore::tokenKey, "at-kept-in-memory"));
        // takeSessionOnlyNotice returns true once and then false, so the user is told a single
        // time.
        QVERIFY(CredentialStore::sessionOnly());
        QVERIFY(CredentialStore::takeSessionOnlyNotice());
        QVERIFY(!CredentialStore::takeSessionOnlyNotice());
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)),
                 std::optional<QString>("at-kept-in-memory"));
        // The value is read back from memory and must not appear in any console line.
        QVERIFY(!m_watch->contains("at-kept-in-memory"));
    }

private:
    // m_folder holds the bus socket and its configuration; m_bus is the daemon process, kept so
    // cleanupTestCase can stop it.
    QTemporaryDir m_folder;
    QProcess m_bus;
    std::unique_ptr<ConsoleWatch> m_watch;
};

QTEST_GUILESS_MAIN(TestServiceCredentialStoreNoSecretService)
#include "tst_service_credential_store_no_secret_service.moc"
