#include "services/credential_store.h"
#include "utils/app_error.h"

#include "test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include "service_test_support.h"

using namespace ServiceTest;

// With no Secret Service at all, nothing falls back to a file: a read finds
// nothing and says why on the console, a write fails with a clear error.
class TestServiceCredentialStoreUnavailable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        // Before the first keychain job: libsecret connects to this bus once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrel-no-bus");
        m_watch = std::make_unique<ConsoleWatch>();
    }
    void cleanupTestCase() { m_watch.reset(); }

    void writeFailsClearly() {
        QString failure;
        try {
            await(CredentialStore::write(CredentialStore::tokenKey, "at-must-not-leak"));
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        QVERIFY2(failure.startsWith("Exception: The system keychain could not store \"token\": "),
                 qPrintable(failure));
        QVERIFY(!failure.contains("at-must-not-leak"));
    }

    void readFindsNothingAndSaysWhy() {
        QCOMPARE(await(CredentialStore::read(CredentialStore::tokenKey)), std::nullopt);
        QVERIFY(m_watch->contains("The system keychain could not be read (token): "));
    }

    void nothingWasWrittenToAFile() {
        const QStringList roots = {QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"),
                                   qEnvironmentVariable("XDG_CONFIG_HOME")};
        for (const QString& root : roots) {
            if (root.isEmpty())
                continue;
            QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains("at-must-not-leak"), qPrintable(file.fileName()));
            }
        }
    }

private:
    std::unique_ptr<ConsoleWatch> m_watch;
};

QTEST_GUILESS_MAIN(TestServiceCredentialStoreUnavailable)
#include "tst_service_credential_store_unavailable.moc"
