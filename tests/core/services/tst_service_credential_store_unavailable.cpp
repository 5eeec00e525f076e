/*
 * Points the session bus at a socket path that does not exist and checks CredentialStore's
 * fallback. A read yields nothing and logs why; a write keeps the value in memory and marks the
 * session; remove drops a single key. The slots run in declaration order and later ones read
 * values that earlier ones wrote. The last one searches the home folder, the XDG data and config
 * folders and the settings file's folder for any stored value.
 */
#include "services/credential_store.h"
#include "utils/app_error.h"

#include "test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include "service_test_support.h"

using namespace ServiceTest;

// With no session bus at all there is no credential store: the values of a
// sign-in live in memory for the session, the user is to be told once, and
// nothing falls back to a file.
class TestServiceCredentialStoreUnavailable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // Before the first keychain job: libsecret connects to this bus once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrel-no-bus");
        // The watch starts after the bus address is set, and collects the console lines that the
        // tests below search.
        m_watch = std::make_unique<ConsoleWatch>();
    }
    void cleanupTestCase() { m_watch.reset(); }

    // This runs before any write, so nothing is in memory and the failed read gives nullopt.
    void readFindsNothingAndSaysWhy() {
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)), std::nullopt);
        // A failed read is logged with the key name but does not turn on session-only mode; only a
        // write does that.
        QVERIFY(m_watch->contains("The system keychain could not be read (token): "));
        QVERIFY(!CredentialStore::sessionOnly());
        QVERIFY(!CredentialStore::takeSessionOnlyNotice());
    }

    // Every value contains must-not-leak, so any copy is easy to find in console lines now and in
    // files at the end.
    void writeKeepsTheValueForTheSession() {
        await(CredentialStore::write(CredentialStore::tokenKey, "at-must-not-leak"));
        QVERIFY(CredentialStore::sessionOnly());
        QVERIFY(m_watch->contains("the sign-in is kept for this session only"));
        QVERIFY(!m_watch->contains("at-must-not-leak"));
        // Told once.
        QVERIFY(CredentialStore::takeSessionOnlyNotice());
        QVERIFY(!CredentialStore::takeSessionOnlyNotice());

        // The second write reuses the memory store without a new notice, and both values read back
        // as written.
        await(CredentialStore::write(CredentialStore::refreshTokenKey, "rt-must-not-leak"));
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)),
                 std::optional<QString>("at-must-not-leak"));
        QCOMPARE(await(CredentialStore::read(CredentialStore::refreshTokenKey)),
                 std::optional<QString>("rt-must-not-leak"));
        QVERIFY(!CredentialStore::takeSessionOnlyNotice());
    }

    // Relies on both values written in the test before; removing the access token must leave the
    // refresh token in memory.
    void removeForgetsOnlyThatKey() {
        await(CredentialStore::remove(CredentialStore::tokenKey));
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)), std::nullopt);
        QCOMPARE(await(CredentialStore::read(CredentialStore::refreshTokenKey)),
                 std::optional<QString>("rt-must-not-leak"));
        await(CredentialStore::remove(CredentialStore::tokenKey)); // not there: still fine
    }

    void nothingWasWrittenToAFile() {
        // sync writes anything QSettings holds to disk before the scan.
        QSettings().sync();
        // An unset XDG variable gives an empty string, and empty roots are skipped below.
        const QStringList roots = {QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"),
                                   qEnvironmentVariable("XDG_CONFIG_HOME"),
                                   QFileInfo(QSettings().fileName()).path()};
        for (const QString& root : roots) {
            if (root.isEmpty())
                continue;
            // Hidden files and all subfolders are searched, since configuration often lives in dot
            // folders.
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                // A file that cannot be opened fails the test instead of being passed over
                // unchecked.
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                QVERIFY2(!bytes.contains("must-not-leak"), qPrintable(file.fileName()));
            }
        }
    }

private:
    std::unique_ptr<ConsoleWatch> m_watch;
};

QTEST_GUILESS_MAIN(TestServiceCredentialStoreUnavailable)
#include "tst_service_credential_store_unavailable.moc"
