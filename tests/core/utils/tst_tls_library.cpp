// The process's exit runs no OpenSSL clean-up: threads that used OpenSSL may
// still be ending their own clean-up then, and a second one freed the same state.
#include "utils/curl_transfer.h"
#include "utils/tls_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/crypto.h>

#include <cstdlib>

namespace {

const char* const childFlag = "--exit-child";

void writeMarker() {
    QFile marker(QString::fromLocal8Bit(qgetenv("TLS_EXIT_MARKER")));
    if (marker.open(QIODevice::WriteOnly))
        marker.write("cleaned up");
}

// Uses OpenSSL as the application does (libcurl's set-up), asks to be told of
// OpenSSL's clean-up, and exits; "explicit" cleans up by hand to show the
// marker works.
int runChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    (void)CurlTransfer::threads();
    OPENSSL_atexit(writeMarker);
    if (argc > 2 && qstrcmp(argv[2], "explicit") == 0)
        OPENSSL_cleanup();
    std::exit(0);
}

} // namespace

class TestTlsLibrary : public QObject {
    Q_OBJECT
private slots:
    void exitRunsNoCleanUp_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("cleanedUp");
        QTest::newRow("exit") << "exit" << false;
        QTest::newRow("explicit clean-up, the marker's control") << "explicit" << true;
    }
    void exitRunsNoCleanUp() {
        QFETCH(QString, mode);
        QFETCH(bool, cleanedUp);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath("marker");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TLS_EXIT_MARKER", marker);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {childFlag, mode});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QFile::exists(marker), cleanedUp);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestTlsLibrary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tls_library.moc"
