/*
 * Checks ServiceConfig's two jobs: validating a service origin string, and adding CA certificates
 * from a PEM file to Qt's default TLS configuration. The origin cases run as a table through
 * checkOrigin, where a ConfigError counts as a rejection. The environment test sets and then
 * clears TAVREL_SERVICE_ORIGIN and reads serviceOrigin after each step. The test that adds a real
 * certificate needs the sandbox's CA path from the environment and skips without it.
 */
#include "services/service_config.h"

#include "test_environment.h"

#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTest>

// Origins must be https://host[:port] and nothing more; extra CAs come from a PEM file.
class TestServiceConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    // Accepted rows are a bare https origin with a host name, an IPv4 address with a port, or an
    // IPv6 literal in brackets with a port. A trailing slash, a path, user info, a query, plain
    // http or the empty string must each throw.
    void originForm_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("host") << "https://shop.example.com" << true;
        QTest::newRow("host and port") << "https://127.0.0.1:8443" << true;
        QTest::newRow("IPv6") << "https://[::1]:8443" << true;
        QTest::newRow("plain http") << "http://shop.example.com" << false;
        QTest::newRow("trailing slash") << "https://shop.example.com/" << false;
        QTest::newRow("path") << "https://shop.example.com/wp" << false;
        QTest::newRow("user info") << "https://user@shop.example.com" << false;
        QTest::newRow("query") << "https://shop.example.com?x=1" << false;
        QTest::newRow("empty") << "" << false;
    }
    // ok starts true and turns false only on ConfigError; an exception of any other type is not
    // caught here.
    void originForm() {
        QFETCH(QString, origin);
        QFETCH(bool, accepted);
        bool ok = true;
        try {
            ServiceConfig::checkOrigin("The service origin", origin);
        } catch (const ServiceConfig::ConfigError&) {
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }

    // The same process first sees the override and then, after qunsetenv, the build-time origin,
    // so serviceOrigin does not keep the value from its first call. The build-time origin must
    // also be https.
    void environmentOverridesTheBuildSetting() {
        qputenv("TAVREL_SERVICE_ORIGIN", "https://127.0.0.1:9");
        QCOMPARE(ServiceConfig::serviceOrigin(), QStringLiteral("https://127.0.0.1:9"));
        QVERIFY(ServiceConfig::serviceOriginFromEnvironment());
        qunsetenv("TAVREL_SERVICE_ORIGIN");
        QVERIFY(ServiceConfig::serviceOrigin().startsWith("https://"));
        QVERIFY(!ServiceConfig::serviceOriginFromEnvironment());
    }

    void extraCertificatesAreTrusted() {
        const QString ca = qEnvironmentVariable("TAVREL_CA_CERTIFICATES");
        if (ca.isEmpty())
            QSKIP("needs the sandbox's CA: run through tests/services/with-services");
        // The count taken before the call lets the check expect exactly one more CA, so the file
        // must add a single certificate to the default set.
        const qsizetype before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        ServiceConfig::trustExtraCertificates(ca);
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), before + 1);
    }

    // Both a path that cannot be read and a file with no parsable certificate must throw
    // ConfigError.
    void unreadableOrEmptyCertificateFileFails() {
        QVERIFY_THROWS_EXCEPTION(ServiceConfig::ConfigError,
                                 ServiceConfig::trustExtraCertificates("/nonexistent/ca.pem"));
        // close flushes the text so trustExtraCertificates can read the file by name;
        // QTemporaryFile deletes it when empty goes out of scope.
        QTemporaryFile empty;
        QVERIFY(empty.open());
        empty.write("not a certificate");
        empty.close();
        QVERIFY_THROWS_EXCEPTION(ServiceConfig::ConfigError,
                                 ServiceConfig::trustExtraCertificates(empty.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_service_config.moc"
