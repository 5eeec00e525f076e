// The first run on a machine that offers nothing: tools/start-app itself with
// no session bus and no print server, the stand-ins it brings, a true-size
// print through them, and nothing of the run left behind. Then where the
// tokens live: in the keychain only, or, with no Secret Service at all, in
// memory only for the session. Driven from outside, as in the journey test.
// With TAVREL_SCREENSHOT_DIR set, the print screen is kept there.

#include "app_session.h"
#include "pdf_fixture_render.h"
#include "sandbox_client.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString atlasId = QStringLiteral("atlas-of-patterns");
// Where the 1280x800 window puts its controls (as in the journey test).
const QPoint firstTileButton(153, 360);
const QPoint currentPageButton(64, 118);
const QPoint printerBox(1114, 317);
const QPoint copiesField(1188, 255);
const QPoint printButton(1114, 536);

QString sourceDir() {
    return qEnvironmentVariable("TAVREL_TEST_SOURCE_DIR") + QStringLiteral("/..");
}
QString buildDir() {
    return qEnvironmentVariable("TAVREL_BUILD_DIR");
}

// The sandbox's tokens look like this; none may sit in any file.
const QRegularExpression anyToken(QStringLiteral("\\b(at|rt)-[0-9a-f]{48}\\b"));

// Files under the folder that hold the text or any token of the shop.
QStringList filesHoldingTokens(const QString& folder, const QStringList& tokens) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        bool holds = anyToken.match(QString::fromLatin1(bytes)).hasMatch();
        for (const QString& token : tokens)
            holds = holds || bytes.contains(token.toUtf8());
        if (holds)
            found << file.fileName();
    }
    return found;
}

// The process ids whose environment carries the mark (zombies count as gone).
QStringList processesMarked(const QByteArray& mark) {
    QStringList marked;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        command.open(QIODevice::ReadOnly);
        marked << pid + ' ' + QString::fromLocal8Bit(command.readAll().replace('\0', ' '));
    }
    return marked;
}

// A port on which nothing listens.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The centres of the dark runs of columns in rows [top, bottom) of the raster.
QList<double> darkColumns(const PdfFixture::Raster& image, int top, int bottom) {
    QList<double> centres;
    int start = -1;
    for (int x = 0; x <= image.width; ++x) {
        bool dark = false;
        for (int y = top; x < image.width && y < bottom && !dark; ++y)
            dark = image.at(x, y)[0] < 200;
        if (dark && start < 0)
            start = x;
        if (!dark && start >= 0) {
            centres << (start + x - 1) / 2.0;
            start = -1;
        }
    }
    return centres;
}

// A D-Bus session bus that offers nothing: no Secret Service, nothing to activate.
class BareBus {
public:
    explicit BareBus(const QString& folder) {
        m_address = QStringLiteral("unix:path=") + folder + QStringLiteral("/bus");
        QFile config(folder + QStringLiteral("/bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                         "<busconfig><type>session</type><listen>%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>")
                         .arg(m_address)
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile")});
        m_daemon.waitForStarted(10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/bus")), 10000);
    }
    ~BareBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QString m_address;
    QProcess m_daemon;
};

} // namespace

class FirstRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString documentsFolder() const { return m_home.path() + QStringLiteral("/Documents/tavrel_docs"); }

    QProcessEnvironment applicationEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    void keep(const QString& name, const QImage& picture) {
        const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + '/' + name + QStringLiteral(".png")));
    }

    // The still sign-in screen after the splash.
    static QImage signInScreenAfterSplash(const AppSession& app) {
        return AppSession::signInScreenAfter(app.waitForFirstPaint(30s));
    }

    bool signIn(AppSession& app) {
        app.type(QString::fromLatin1(SandboxClient::sampleEmail));
        app.key(QStringLiteral("Tab"));
        app.type(QString::fromLatin1(SandboxClient::samplePassword));
        app.key(QStringLiteral("Return"));
        return app.waitForLine(QStringLiteral("File exists for %1/").arg(documentsFolder()), 60s);
    }

    static QStringList accessTokensSent(const SandboxClient& shop) {
        QStringList tokens;
        for (const auto& entry : shop.journalFor("/wp-json/api/documents")) {
            const QByteArray authorization = entry.header("Authorization");
            if (authorization.startsWith("Bearer "))
                tokens << QString::fromLatin1(authorization.mid(7));
        }
        tokens.removeDuplicates();
        return tokens;
    }

    // The home of every function starts empty.
    void emptyHome() {
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
    }

private slots:
    void init() {
        QVERIFY(m_home.isValid());
        emptyHome();
    }

    // tools/start-app on a machine with no session bus and no print server:
    // its stand-ins let the customer sign in, open a document and print it
    // at true size; after the exit nothing of the run is left running.
    void bareMachinePrintsThroughTheStandIns() {
        const QByteArray mark = "TAVREL_FIRST_RUN_MARK=" + QUuid::createUuid().toByteArray(QUuid::Id128);
        QProcessEnvironment environment = applicationEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
        environment.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        environment.remove(QStringLiteral("TAVREL_SERVICE_ORIGIN"));
        environment.remove(QStringLiteral("TAVREL_CA_CERTIFICATES"));
        environment.insert(QString::fromLatin1(mark.split('=').first()),
                           QString::fromLatin1(mark.split('=').last()));
        AppSession app(sourceDir() + QStringLiteral("/tools/start-app"), environment, {buildDir()});
        // Also when a check fails: a script killed outright could not stop its stand-ins.
        auto stop = qScopeGuard([&app] { app.quit(); });
        QVERIFY(app.start());
        // The stand-ins are announced before the application starts.
        QVERIFY(app.waitForLine(QStringLiteral("start-app: printer: "), 10s));
        const QStringList startup = app.lines();
        const QString prints = m_home.path() + QStringLiteral("/Documents/tavrel_prints");
        QVERIFY2(startup.filter(QStringLiteral("start-app: keychain: no Secret Service")).size() == 1,
                 qPrintable(startup.join('\n')));
        QVERIFY2(startup.filter(QStringLiteral("start-app: printer: no print server with a queue")).size() ==
                     1,
                 qPrintable(startup.join('\n')));
        QVERIFY(startup.filter(QStringLiteral("printed jobs go to ") + prints).size() == 1);

        QVERIFY(!signInScreenAfterSplash(app).isNull());
        QVERIFY2(signIn(app), qPrintable(app.lines().join('\n')));
        qsizetype mark0 = app.lines().size();
        app.click(firstTileButton);
        QVERIFY(
            app.waitForLine(QStringLiteral("[Download] Operation finished for id=") + atlasId, 90s, mark0));
        AppSession::waitForStillScreen(10s);
        mark0 = app.lines().size();
        app.click(firstTileButton);
        QVERIFY(app.waitForLine(QStringLiteral("documentId: ") + atlasId, 30s, mark0));
        AppSession::waitForStillScreen(10s);

        // Current Page, whole Letter page, on the stand-in queue.
        mark0 = app.lines().size();
        app.click(currentPageButton);
        AppSession::waitForStillScreen(10s);
        QVERIFY(app.openList(printerBox)); // the list of printers
        app.type(QStringLiteral("Tavrel"));
        app.key(QStringLiteral("Return"));
        app.click(copiesField);
        app.movePointerAway();
        keep(QStringLiteral("print-first-run"), AppSession::waitForStillScreen(10s));
        app.click(printButton);
        QVERIFY2(app.waitForLine(QStringLiteral(" accepted by Tavrel_Sheets"), 60s, mark0),
                 qPrintable(app.lines().mid(mark0).join('\n')));
        const QString accepted = app.lines().filter(QStringLiteral(" accepted by Tavrel_Sheets")).last();
        const QString jobId = accepted.section(' ', 2, 2);
        QVERIFY(jobId.toInt() > 0);
        const QString jobLine = QStringLiteral("[Tavrel_Sheets] job %1: ").arg(jobId);
        QVERIFY2(app.waitForLine(jobLine, 60s, mark0), qPrintable(app.lines().mid(mark0).join('\n')));
        const QString arrived = app.lines().filter(jobLine).last();
        QVERIFY2(arrived.contains(QStringLiteral("paper Letter")) &&
                     arrived.endsWith(QStringLiteral(", 1 page(s)")),
                 qPrintable(arrived));
        const QString printed = arrived.mid(arrived.indexOf(jobLine) + jobLine.size()).section(',', 0, 0);
        QCOMPARE(QFileInfo(printed).absolutePath(), prints);

        // What the filter chain made of the page: one Letter sheet, the inch
        // ticks along its top edge an inch apart at 72 dpi.
        QCOMPARE(PdfFixture::pdfinfoPageCount(printed), 1);
        const std::optional<PdfFixture::PageBoxes> boxes = PdfFixture::pdfinfoBoxes(printed, 1);
        QVERIFY(boxes);
        QCOMPARE(qRound(boxes->width()), 612);
        QCOMPARE(qRound(boxes->height()), 792);
        const PdfFixture::Raster sheet = PdfFixture::render(printed, 1, 72);
        QVERIFY(!sheet.isNull());
        const QList<double> ticks = darkColumns(sheet, 3, 15);
        QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
        const auto near = [&ticks](double x) {
            return std::any_of(ticks.begin(), ticks.end(), [x](double t) { return std::abs(t - x) <= 1.5; });
        };
        QVERIFY2(near(72) && near(144) && near(216),
                 qPrintable(QStringLiteral("ticks at %1").arg(ticks.first())));

        // The exit stops every stand-in and the shop.
        QVERIFY(app.quit());
        const QString keychainLine =
            startup.filter(QStringLiteral("started a private gnome-keyring in ")).first();
        const QString runFolder =
            QFileInfo(keychainLine.section(QStringLiteral(" in "), 1).section(' ', 0, 0)).absolutePath();
        QVERIFY2(processesMarked(mark).isEmpty(), qPrintable(processesMarked(mark).join('\n')));
        QVERIFY2(!QFileInfo::exists(runFolder), qPrintable(runFolder));
        QVERIFY(QFileInfo::exists(printed));
    }

    // With a keychain: after a sign-in and a restart that signs in from the
    // keychain, no file under the home holds a token.
    void keychainKeepsTheTokensOutOfFiles() {
        QTemporaryDir keychainFolder;
        const QString env = keychainFolder.filePath(QStringLiteral("keychain.env"));
        QProcess keychain;
        keychain.start(sourceDir() + QStringLiteral("/tools/first-run/private-keychain"),
                       {keychainFolder.filePath(QStringLiteral("k")), env});
        QVERIFY(keychain.waitForFinished(30000) && keychain.exitCode() == 0);
        QSettings values(env, QSettings::IniFormat);
        const QString address = values.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toString();
        const auto stopKeychain = qScopeGuard([&values] {
            QProcess::execute(QStringLiteral("kill"),
                              {values.value(QStringLiteral("KEYCHAIN_KEYRING_PID")).toString(),
                               values.value(QStringLiteral("KEYCHAIN_BUS_PID")).toString()});
        });
        QVERIFY(!address.isEmpty());

        SandboxClient shop = SandboxClient::fromEnvironment().startInstance();
        QProcessEnvironment environment = applicationEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("TAVREL_SERVICE_ORIGIN"), shop.origin());
        AppSession app(buildDir() + QStringLiteral("/src/app/tavrel-velquist"), environment);
        QVERIFY(app.start());
        QVERIFY(!signInScreenAfterSplash(app).isNull());
        QVERIFY(signIn(app));
        QVERIFY(!app.lines().join('\n').contains(QStringLiteral("No system keychain")));
        QVERIFY(app.quit());
        // The restart goes straight to the list with the stored token.
        QVERIFY(app.start());
        QVERIFY(app.waitForLine(QStringLiteral("File exists for %1/").arg(documentsFolder()), 60s));
        QVERIFY(app.quit());

        QStringList tokens = accessTokensSent(shop);
        QProcess lookup;
        QProcessEnvironment lookupEnvironment = QProcessEnvironment::systemEnvironment();
        lookupEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        lookup.setProcessEnvironment(lookupEnvironment);
        lookup.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("lookup"), QStringLiteral("user"), QStringLiteral("refresh_token")});
        QVERIFY(lookup.waitForFinished(10000));
        const QString refresh = QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
        QVERIFY2(anyToken.match(refresh).hasMatch(), "the keychain holds the refresh token");
        tokens << refresh;
        QVERIFY(tokens.size() >= 2);
        QVERIFY2(filesHoldingTokens(m_home.path(), tokens).isEmpty(),
                 qPrintable(filesHoldingTokens(m_home.path(), tokens).join('\n')));
    }

    // No Secret Service on the bus: the sign-in works for the session, the
    // list says once that it will not be remembered, no file holds a token,
    // and the next start asks to sign in again.
    void withoutSecretServiceTheSignInLastsOneRun() {
        QTemporaryDir busFolder;
        BareBus bus(busFolder.path());
        SandboxClient shop = SandboxClient::fromEnvironment().startInstance();
        QProcessEnvironment environment = applicationEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("TAVREL_SERVICE_ORIGIN"), shop.origin());
        AppSession app(buildDir() + QStringLiteral("/src/app/tavrel-velquist"), environment);
        QVERIFY(app.start());
        const QImage signInScreen = signInScreenAfterSplash(app);
        QVERIFY(!signInScreen.isNull());
        QVERIFY2(signIn(app), qPrintable(app.lines().join('\n')));
        QVERIFY(app.lines().join('\n').contains(QStringLiteral("the sign-in is kept for this session only")));
        QVERIFY(!app.lines().join('\n').contains(QStringLiteral("Errore di rete")));

        // The message bar at the bottom, then gone after its time.
        app.movePointerAway();
        const QImage withBar = AppSession::waitForStillScreen(5s);
        const QRect bottom(0, 600, 1280, 200);
        const auto barGone = [&](const QImage& now) {
            return AppSession::difference(withBar.copy(bottom), now.copy(bottom)) > 0.01;
        };
        QVERIFY(!AppSession::waitForScreen(barGone, 20s).isNull());
        const QImage withoutBar = AppSession::waitForStillScreen(10s);
        QVERIFY2(AppSession::difference(withBar.copy(bottom), withoutBar.copy(bottom)) > 0.01,
                 qPrintable(
                     QString::number(AppSession::difference(withBar.copy(bottom), withoutBar.copy(bottom)))));
        keep(QStringLiteral("session-only-sign-in"), withBar);
        const QStringList tokens = accessTokensSent(shop);
        QVERIFY(!tokens.isEmpty());
        QVERIFY(app.quit());

        QVERIFY2(filesHoldingTokens(m_home.path(), tokens).isEmpty(),
                 qPrintable(filesHoldingTokens(m_home.path(), tokens).join('\n')));

        shop.clearJournal();
        QVERIFY(app.start());
        const QImage again = signInScreenAfterSplash(app);
        QVERIFY(!again.isNull());
        QVERIFY(!app.lines().join('\n').contains(QStringLiteral("File exists for")));
        QVERIFY(shop.journalFor("/wp-json/api/documents").isEmpty());
        QVERIFY2(AppSession::difference(signInScreen, again) < 1e-3,
                 qPrintable(QString::number(AppSession::difference(signInScreen, again))));
        QVERIFY(app.quit());
    }
};

QTEST_MAIN(FirstRun)
#include "tst_first_run.moc"
