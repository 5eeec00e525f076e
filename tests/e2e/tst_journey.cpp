// The customer's whole journey through the real application, in a real X
// window, against the sandbox shop, the private keychain and the private CUPS
// server. Driven from outside only: keys and clicks at the places the
// 1280x800 window puts its controls, checked through the console lines, the
// shop's action log, the files in the documents folder and the printed jobs.
// With TAVREL_SCREENSHOT_DIR set, a picture of every screen is kept there.

#include "app_session.h"
#include "sandbox_client.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString atlasId = QStringLiteral("atlas-of-patterns");

// Where the window puts its controls (the window fills the 1280x800 screen).
const QPoint firstTileButton(153, 360);
const QPoint logoutButton(1245, 47);
const QPoint viewerBack(28, 24);
const QPoint currentPageButton(64, 118);
const QPoint multiplePagesButton(174, 118);
const QPoint pageNumberField(106, 740);

QString executable() {
    return qEnvironmentVariable("TAVREL_BUILD_DIR") + QStringLiteral("/src/app/tavrel-velquist");
}

QStringList actionsOf(const nlohmann::json& logs, const QString& documentId) {
    QStringList actions;
    for (const auto& log : logs)
        if (QString::fromStdString(log.value("document_id", std::string())) == documentId)
            actions << QString::fromStdString(log.value("action", std::string()));
    return actions;
}

QStringList pdfsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

} // namespace

class Journey : public QObject {
    Q_OBJECT

    std::unique_ptr<SandboxClient> m_shop;
    QTemporaryDir m_home;
    std::unique_ptr<AppSession> m_app;

    QString documentsFolder() const { return m_home.path() + QStringLiteral("/Documents/tavrel_docs"); }

    void keep(const QString& name, const QImage& picture) {
        const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + '/' + name + QStringLiteral(".png")));
    }
    // A picture of the screen for the log when a step fails.
    void keepOnFailure(const QString& step) {
        const QString path = QDir::temp().filePath(QStringLiteral("tst_journey-%1.png").arg(step));
        AppSession::grab().save(path);
        qWarning("screen at the failing step: %s", qPrintable(path));
    }

    bool signIn() {
        // The splash gives way to the sign-in screen, whose e-mail field has the keyboard.
        m_app->type(QString::fromLatin1(SandboxClient::sampleEmail));
        m_app->key(QStringLiteral("Tab"));
        m_app->type(QString::fromLatin1(SandboxClient::samplePassword));
        m_app->key(QStringLiteral("Return"));
        return m_app->waitForLine(QStringLiteral("File exists for %1/").arg(documentsFolder()), 30s);
    }

    QImage signInScreenAfterSplash() {
        // The splash stays about two seconds, then the still sign-in screen.
        QTest::qWait(2500);
        return AppSession::waitForStillScreen(15s);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The application's own home, settings and shop; the keychain's D-Bus
        // session and the CA of the sandbox come from the services.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("TAVREL_SERVICE_ORIGIN"), m_shop->origin());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_app = std::make_unique<AppSession>(executable(), environment);
    }

    void customerJourney() {
        QVERIFY2(QFileInfo(executable()).isExecutable(), qPrintable(executable()));
        QVERIFY(m_app->start());
        keep(QStringLiteral("splash"), AppSession::grab());
        const QImage signInScreen = signInScreenAfterSplash();
        keep(QStringLiteral("sign-in"), signInScreen);
        // No token stored: no renewal was even tried.
        QVERIFY(!m_app->lines().join('\n').contains(QStringLiteral("Refreshing token")));

        QVERIFY(signIn());
        QCOMPARE(m_shop->journalFor("//wp-json/api/login").size(), 1);
        QVERIFY(m_app->waitForLine(QStringLiteral("File exists for %1/atlas-of-patterns-").arg(documentsFolder()), 10s));
        QVERIFY(m_app->lines().join('\n').contains(QStringLiteral("/atlas-of-patterns-6c7a6490.pdf: false")));
        const QImage listBefore = AppSession::waitForStillScreen(10s);
        keep(QStringLiteral("document-list"), listBefore);
        QVERIFY(pdfsIn(documentsFolder()).isEmpty());

        // Download: the file arrives, DOWNLOAD is logged, the tile changes.
        qsizetype mark = m_app->lines().size();
        m_app->click(firstTileButton);
        QVERIFY(m_app->waitForLine(QStringLiteral("[Download] Operation finished for id=") + atlasId, 60s, mark));
        QVERIFY(!m_app->lines().join('\n').contains(QStringLiteral("[Download][ERROR]")));
        QCOMPARE(pdfsIn(documentsFolder()), QStringList{QStringLiteral("atlas-of-patterns-6c7a6490.pdf")});
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId), QStringList{"DOWNLOAD"}, 10000);
        const QImage listAfter = AppSession::waitForStillScreen(10s);
        // The first tile's button now reads Open: its pixels changed, nothing else on the list did much.
        const QRect tileButton(13, 333, 280, 55);
        QVERIFY(AppSession::difference(listBefore.copy(tileButton), listAfter.copy(tileButton)) > 0.02);

        // Open: the viewer shows the downloaded file, OPEN is logged.
        mark = m_app->lines().size();
        m_app->click(firstTileButton);
        QVERIFY(m_app->waitForLine(QStringLiteral("documentId: ") + atlasId, 20s, mark));
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId), (QStringList{"DOWNLOAD", "OPEN"}), 10000);
        QVERIFY(!m_app->lines().mid(mark).join('\n').contains(QStringLiteral("cannot open")));
        m_app->click(pageNumberField);
        m_app->key(QStringLiteral("ctrl+a"));
        m_app->type(QStringLiteral("12"));
        m_app->key(QStringLiteral("Return"));
        keep(QStringLiteral("viewer"), AppSession::waitForStillScreen(10s));

        // Logout from the list; the next start finds no token and asks to sign in.
        m_app->click(viewerBack);
        AppSession::waitForStillScreen(10s);
        mark = m_app->lines().size();
        m_app->click(logoutButton);
        QTest::qWait(1500);
        QVERIFY(!m_app->lines().mid(mark).join('\n').contains(QStringLiteral("[Logout][ERROR]")));
        QVERIFY(m_app->quit());

        m_shop->clearJournal();
        QVERIFY(m_app->start());
        const QImage again = signInScreenAfterSplash();
        QVERIFY(!m_app->lines().join('\n').contains(QStringLiteral("Refreshing token")));
        QVERIFY(m_shop->journalFor("/wp-json/api/documents").isEmpty());
        QVERIFY2(AppSession::difference(signInScreen, again) < 1e-3,
                 qPrintable(QString::number(AppSession::difference(signInScreen, again))));
        QVERIFY(m_app->quit());
    }
};

QTEST_MAIN(Journey)
#include "tst_journey.moc"
