// The customer's whole journey through the real application, in a real X
// window, against the sandbox shop, the private keychain and the private CUPS
// server. Driven from outside only: keys and clicks at the places the
// 1280x800 window puts its controls, checked through the console lines, the
// shop's action log, the files in the documents folder and the printed jobs.
// With TAVREL_SCREENSHOT_DIR set, a picture of every screen is kept there.

#include "app_session.h"
#include "cups_test_server.h"
#include "pdf_fixture_render.h"
#include "raster_compare.h"
#include "sandbox_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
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
// The single-page print screen. The landscape hint, once shown, moves the
// controls below it down by 23: the copies field and Print are clicked after
// it appears, the width and height fields at points inside both places.
const QPoint printerBox(1114, 317);
const QPoint copiesField(1188, 255);
const QPoint widthField(1040, 445);
const QPoint heightField(1188, 445);
const QPoint printButton(1114, 536);
const QPoint printClose(1259, 26);
// The page-range print screen (From and To below the calibration controls).
const QPoint rangePrinterBox(1105, 227);
const QPoint fromField(1036, 341);
const QPoint toField(1174, 341);
const QPoint rangePrintButton(1105, 745);
const QPoint rangeClose(1243, 30);

QStringList sinkJobs(const QString& queue) {
    return QDir(qEnvironmentVariable("TAVREL_CUPS_OUT"))
        .entryList({queue + QStringLiteral("-*.args")}, QDir::Files);
}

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

QStringList jobsSince(const QString& queue, const QStringList& before) {
    QStringList added;
    for (const QString& job : sinkJobs(queue))
        if (!before.contains(job))
            added << job;
    return added;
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

    void enterNumber(QPoint field, const QString& text) {
        m_app->click(field);
        m_app->key(QStringLiteral("ctrl+a"));
        m_app->type(text);
    }

    // One Letter page (612 x 792 pt) whose top-left 576 x 432 pt is the
    // top-left 8 x 6 in of the source's page 12, at its true size.
    void checkSinglePagePrint(const QByteArray& printed, const QString& source) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("printed.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(printed) == printed.size());
        file.close();
        QCOMPARE(PdfFixture::pdfinfoPageCount(path), 1);
        const std::optional<PdfFixture::PageBoxes> boxes = PdfFixture::pdfinfoBoxes(path, 1);
        QVERIFY(boxes);
        QCOMPARE(qRound(boxes->width()), 612);
        QCOMPARE(qRound(boxes->height()), 792);
        constexpr int dpi = 36; // half a point a pixel: 8 x 6 in is 288 x 216
        const PdfFixture::Raster paper = PdfFixture::render(path, 1, dpi);
        const PdfFixture::Raster page = PdfFixture::render(source, 12, dpi);
        QVERIFY(!paper.isNull() && !page.isNull());
        const PdfFixture::Raster kept = paper.region(0, 0, 8 * dpi, 6 * dpi);
        const PdfFixture::Raster wanted = page.region(0, 0, 8 * dpi, 6 * dpi);
        QVERIFY(PdfFixture::nonWhitePixels(wanted, 0, 0, wanted.width, wanted.height) > 100);
        QCOMPARE(PdfFixture::pixelsOutsideNeighbourhood(kept, wanted), 0);
        // Nothing of the page beyond the 8 x 6 in reaches the paper.
        QCOMPARE(PdfFixture::nonWhitePixels(paper, 8 * dpi + 2, 0, paper.width - 8 * dpi - 2, paper.height),
                 0);
        QCOMPARE(PdfFixture::nonWhitePixels(paper, 0, 6 * dpi + 2, paper.width, paper.height - 6 * dpi - 2),
                 0);
    }

    // Among the new jobs of the queue (other programs print too), one holds
    // exactly the source's pages 3 to 5, each at its own size.
    // Whether one of the jobs is pages 3 to 5 of the source. Other programs print
    // to the same queue meanwhile, so the jobs are searched, not counted.
    static bool holdsPagesThreeToFive(const QStringList& jobs, const QString& source) {
        constexpr int dpi = 24;
        for (const QString& args : jobs) {
            const QString path =
                qEnvironmentVariable("TAVREL_CUPS_OUT") + '/' + QString(args).replace(".args", ".data");
            if (PdfFixture::pdfinfoPageCount(path) != 3)
                continue;
            bool same = true;
            for (int i = 0; i < 3 && same; ++i) {
                const PdfFixture::Raster printed = PdfFixture::render(path, i + 1, dpi);
                const PdfFixture::Raster page = PdfFixture::render(source, 3 + i, dpi);
                same = !page.isNull() && PdfFixture::pixelsOutsideNeighbourhood(printed, page) == 0;
            }
            if (same)
                return true;
        }
        return false;
    }

    bool signIn() {
        // The splash gives way to the sign-in screen, whose e-mail field has the keyboard.
        m_app->type(QString::fromLatin1(SandboxClient::sampleEmail));
        m_app->key(QStringLiteral("Tab"));
        m_app->type(QString::fromLatin1(SandboxClient::samplePassword));
        m_app->key(QStringLiteral("Return"));
        return m_app->waitForLine(QStringLiteral("File exists for %1/").arg(documentsFolder()), 30s);
    }

    // The splash once painted (the window is mapped before its first paint).
    QImage splashScreen() { return m_app->waitForFirstPaint(10s); }
    QImage signInScreenAfterSplash() { return AppSession::signInScreenAfter(splashScreen()); }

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
        const QImage splash = splashScreen();
        QVERIFY(!splash.isNull());
        keep(QStringLiteral("splash"), splash);
        const QImage signInScreen = AppSession::signInScreenAfter(splash);
        QVERIFY(!signInScreen.isNull());
        keep(QStringLiteral("sign-in"), signInScreen);
        // No token stored: no renewal was even tried.
        QVERIFY(!m_app->lines().join('\n').contains(QStringLiteral("Refreshing token")));

        QVERIFY(signIn());
        QCOMPARE(m_shop->journalFor("//wp-json/api/login").size(), 1);
        QVERIFY(m_app->waitForLine(
            QStringLiteral("File exists for %1/atlas-of-patterns-").arg(documentsFolder()), 10s));
        QVERIFY(m_app->lines().join('\n').contains(QStringLiteral("/atlas-of-patterns-6c7a6490.pdf: false")));
        const QImage listBefore = AppSession::waitForStillScreen(10s);
        keep(QStringLiteral("document-list"), listBefore);
        QVERIFY(pdfsIn(documentsFolder()).isEmpty());

        // Download: the file arrives, DOWNLOAD is logged, the tile changes.
        qsizetype mark = m_app->lines().size();
        m_app->click(firstTileButton);
        QVERIFY(
            m_app->waitForLine(QStringLiteral("[Download] Operation finished for id=") + atlasId, 60s, mark));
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
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId), (QStringList{"DOWNLOAD", "OPEN"}),
                                  10000);
        QVERIFY(!m_app->lines().mid(mark).join('\n').contains(QStringLiteral("cannot open")));
        m_app->click(pageNumberField);
        m_app->key(QStringLiteral("ctrl+a"));
        m_app->type(QStringLiteral("12"));
        m_app->key(QStringLiteral("Return"));
        keep(QStringLiteral("viewer"), AppSession::waitForStillScreen(10s));

        // Current Page: the top-left 8 x 6 in of page 12 on Letter, portrait, through a raw queue.
        mark = m_app->lines().size();
        m_app->click(currentPageButton);
        AppSession::waitForStillScreen(10s);
        QVERIFY(m_app->openList(printerBox));
        m_app->type(QStringLiteral("LaserJet"));
        m_app->key(QStringLiteral("Return"));
        enterNumber(widthField, QStringLiteral("8"));
        enterNumber(heightField, QStringLiteral("6"));
        m_app->click(copiesField);
        keep(QStringLiteral("print-single"), AppSession::waitForStillScreen(10s));
        m_app->click(printButton);
        QVERIFY(m_app->waitForLine(QStringLiteral("Print job "), 30s, mark));
        const QString accepted = m_app->lines().filter(QStringLiteral("Print job ")).last();
        QVERIFY2(accepted.endsWith(QStringLiteral(" accepted by LaserJet_4250")), qPrintable(accepted));
        const int jobId = accepted.section(' ', 2, 2).toInt();
        QVERIFY(jobId > 0);
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId),
                                  (QStringList{"DOWNLOAD", "OPEN", "PRINT_SINGLE"}), 15000);
        const std::optional<QByteArray> printed =
            CupsTestServer::sinkOutput(QStringLiteral("LaserJet_4250"), jobId);
        QVERIFY(printed);
        checkSinglePagePrint(*printed, documentsFolder() + QStringLiteral("/atlas-of-patterns-6c7a6490.pdf"));

        // Back to the viewer, then Multiple Pages, 3 to 5.
        m_app->click(printClose);
        AppSession::waitForStillScreen(10s);
        mark = m_app->lines().size();
        m_app->click(multiplePagesButton);
        AppSession::waitForStillScreen(10s);
        QVERIFY(m_app->openList(rangePrinterBox));
        m_app->type(QStringLiteral("LaserJet"));
        m_app->key(QStringLiteral("Return"));
        enterNumber(fromField, QStringLiteral("3"));
        enterNumber(toField, QStringLiteral("5"));
        QVERIFY(m_app->waitForLine(QStringLiteral("Updating preview for pages 3 to 5"), 10s, mark));
        keep(QStringLiteral("print-multiple"), AppSession::waitForStillScreen(10s));
        const QStringList jobsBefore = sinkJobs(QStringLiteral("LaserJet_4250"));
        m_app->click(rangePrintButton);
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId),
                                  (QStringList{"DOWNLOAD", "OPEN", "PRINT_SINGLE", "PRINT_MULTIPLE"}), 20000);
        const QString atlas = documentsFolder() + QStringLiteral("/atlas-of-patterns-6c7a6490.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsPagesThreeToFive(jobsSince(QStringLiteral("LaserJet_4250"), jobsBefore), atlas), 20000);
        m_app->click(rangeClose);
        AppSession::waitForStillScreen(10s);

        // Logout from the list; the next start finds no token and asks to sign in.
        m_app->click(viewerBack);
        AppSession::waitForStillScreen(10s);
        mark = m_app->lines().size();
        m_app->click(logoutButton);
        // The logout ends on the sign-in screen, or with its failure written.
        const auto loggedOut = [&](const QImage& now) {
            return AppSession::difference(signInScreen, now) < 0.01 ||
                   m_app->lines().mid(mark).join('\n').contains(QStringLiteral("[Logout]"));
        };
        const QImage afterLogout = AppSession::waitForScreen(loggedOut, 15s);
        QVERIFY(!m_app->lines().mid(mark).join('\n').contains(QStringLiteral("[Logout][ERROR]")));
        QVERIFY(!afterLogout.isNull());
        QVERIFY(m_app->quit());

        m_shop->clearJournal();
        QVERIFY(m_app->start());
        const QImage again = signInScreenAfterSplash();
        QVERIFY(!again.isNull());
        QVERIFY(!m_app->lines().join('\n').contains(QStringLiteral("Refreshing token")));
        QVERIFY(m_shop->journalFor("/wp-json/api/documents").isEmpty());
        QVERIFY2(AppSession::difference(signInScreen, again) < 1e-3,
                 qPrintable(QString::number(AppSession::difference(signInScreen, again))));
        QVERIFY(m_app->quit());
    }

    // Runs after the journey: the old version is in the documents folder and
    // nobody is signed in. The shop now has a newer one.
    void newerVersionReplacesTheOldFile() {
        const QString oldFile = documentsFolder() + QStringLiteral("/atlas-of-patterns-6c7a6490.pdf");
        QFile old(oldFile);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = old.readAll();
        old.close();
        m_shop->publishNewVersion(atlasId, QStringLiteral("2026-11-20 08:00:00"));

        QVERIFY(m_app->start());
        QVERIFY(!signInScreenAfterSplash().isNull());
        QVERIFY(signIn());
        QVERIFY(m_app->waitForLine(
            QStringLiteral("Found older version(s) for document id=%1, marking as updated").arg(atlasId),
            10s));
        m_app->movePointerAway();
        const QImage listWithUpdate = AppSession::waitForStillScreen(10s);
        keep(QStringLiteral("document-list-update"), listWithUpdate);

        const qsizetype mark = m_app->lines().size();
        m_app->click(firstTileButton);
        QVERIFY(
            m_app->waitForLine(QStringLiteral("[Download] Operation finished for id=") + atlasId, 60s, mark));
        QVERIFY(m_app->lines().contains(QStringLiteral("[Download] Deleting old version file: ") + oldFile));
        QVERIFY(!m_app->lines().mid(mark).join('\n').contains(QStringLiteral("[Download][")));
        // The print files live there too: only the document's version files count.
        const QStringList files =
            pdfsIn(documentsFolder())
                .filter(QRegularExpression(QStringLiteral("^atlas-of-patterns-[0-9a-f]{8}\\.pdf$")));
        QCOMPARE(files.size(), 1);
        QVERIFY(!QFileInfo::exists(oldFile));
        QFile fresh(documentsFolder() + '/' + files.first());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        const QByteArray freshBytes = fresh.readAll();
        QVERIFY(freshBytes.startsWith("%PDF-"));
        QVERIFY(freshBytes != oldBytes);
        QCOMPARE(PdfFixture::pdfinfoPageCount(fresh.fileName()), 12);
        QTRY_COMPARE_WITH_TIMEOUT(actionsOf(m_shop->actionLogs(), atlasId).count(QStringLiteral("DOWNLOAD")),
                                  2, 10000);
        // The tile's button reads Open again: it changed from the Update it showed.
        const QRect tileButton(13, 333, 280, 55);
        const QImage listAfter = AppSession::waitForStillScreen(10s);
        QVERIFY(AppSession::difference(listWithUpdate.copy(tileButton), listAfter.copy(tileButton)) > 0.02);
        QVERIFY(m_app->quit());
    }

    // Runs after the update of the document: the customer is signed in. The
    // shop now offers a newer application; the start suggests it in a dialog.
    void newerApplicationIsSuggested() {
        m_shop->setVersions("99.0.0", "1.0.0");
        QVERIFY(m_app->start());
        QVERIFY(m_app->waitForLine(QStringLiteral("SUGGERIMENTO UPDATE"), 20s));
        const QImage dialog = AppSession::waitForStillScreen(10s);
        keep(QStringLiteral("update-dialog"), dialog);
        QVERIFY(m_app->quit());
    }
};

QTEST_MAIN(Journey)
#include "tst_journey.moc"
