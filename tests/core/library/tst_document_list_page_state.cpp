/*
 * Drives DocumentListPageState against a sandbox shop instance that is started once per run and
 * whose origin is exported in an environment variable. Before each test the shop is reset, a fresh
 * temporary home and isolated settings are made, the sandbox's sample account signs in, and only
 * then is the state constructed. cleanup reverses this, destroying the state first. Tests script
 * the shop's replies with setFault, place files in the documents folder, and await the state's
 * underscore-prefixed coroutines. They then inspect its lists and flags, the signals caught by
 * QSignalSpy, the console diagnostics, and the shop's action logs and request journal.
 */
#include "await.h"
#include "documents_folder.h"
#include "library/document_files.h"
#include "library/document_list_page_state.h"
#include "library/offline_shelf.h"
#include "sandbox_client.h"
#include "services/credential_store.h"
#include "services/sign_in.h"
#include "test_environment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

using TestSupport::await;

// Lets Fault be a data column for loadFailures.
Q_DECLARE_METATYPE(SandboxClient::Fault)

namespace {
// Tests that never call listDocuments load the shop's own list and expect it to hold this id with
// this title.
const QString atlasId = QStringLiteral("atlas-of-patterns");
const QString atlasTitle = QStringLiteral("Atlas of Sewing Patterns");
// Every doc() entry carries this stamp, so currentFile can name its current version.
const QString stamp = QStringLiteral("2024-01-01 00:00:00");

// One entry in the shape the documents endpoint returns.
nlohmann::json doc(const std::string& id, const std::string& title) {
    return {{"id", id}, {"title", title}, {"updated_at", stamp.toStdString()}, {"image_url", ""}};
}

QStringList ids(const QList<Document>& documents) {
    QStringList out;
    for (const Document& document : documents)
        out << document.id;
    return out;
}

// Returns the keys whose flag is true, sorted, so comparisons do not depend on QHash iteration
// order.
QStringList flagged(const QHash<QString, bool>& flags) {
    QStringList out;
    for (auto it = flags.cbegin(); it != flags.cend(); ++it)
        if (it.value())
            out << it.key();
    out.sort();
    return out;
}
} // namespace

// The library's state without its screen: loads, downloads, open, logout and
// the offline shelf, against the sandbox shop and a temporary documents folder.
class TestDocumentListPageState : public QObject {
    Q_OBJECT

    std::optional<SandboxClient> m_shop;
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<DocumentListPageState> m_state;

    // A 200 "fault" whose body is this JSON replaces the documents endpoint's reply with the given
    // list.
    void listDocuments(const std::vector<nlohmann::json>& documents) const {
        m_shop->setFault("documents", {.status = 200,
                                       .body = QByteArray::fromStdString(
                                           nlohmann::json{{"documents", nlohmann::json(documents)}}.dump())});
    }

    // Repeats the expected-name rule for doc() entries: id, '-', the stamp's hash, ".pdf".
    static QString currentFile(const QString& id) {
        return id + "-" + DocumentFiles::hashString(stamp) + ".pdf";
    }

    void load() {
        await(m_state->_loadDocuments());
        QVERIFY(!m_state->_isLoading);
    }

    // An id not in the list yields a default Document.
    Document listed(const QString& id) const {
        for (const Document& document : m_state->_documents)
            if (document.id == id)
                return document;
        return {};
    }

    // Counts the shop's action log entries whose "action" field matches.
    int logsOf(const std::string& action) const {
        int count = 0;
        for (const auto& log : m_shop->actionLogs())
            if (log.at("action") == action)
                ++count;
        return count;
    }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        m_shop = SandboxClient::fromEnvironment().startInstance();
        // The origin is exported before any sign-in or state exists.
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    }

    void init() {
        m_shop->reset();
        m_home = std::make_unique<TestSupport::TemporaryHome>();
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        // Sign-in resolves to nullopt on success, or to the refusal text, which becomes the
        // failure message.
        const std::optional<QString> refused =
            await(SignIn::signIn(QString::fromLatin1(SandboxClient::sampleEmail),
                                 QString::fromLatin1(SandboxClient::samplePassword)));
        QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
        m_state = std::make_unique<DocumentListPageState>();
    }
    void cleanup() {
        m_state.reset();
        // The state is destroyed before the shelf is flushed and the settings and home are
        // dropped.
        OfflineShelf::flush();
        m_settings.reset();
        m_home.reset();
    }

    // A state that was just constructed, with no load awaited, already reports loading, with no
    // error and no documents.
    void startsLoading() {
        QVERIFY(m_state->_isLoading);
        QVERIFY(!m_state->_error);
        QVERIFY(m_state->_documents.isEmpty());
    }

    void loadSortsAndClassifiesAgainstTheFolder() {
        // "none" has no file, "cur" only its current version, "old" only an older one, and "both"
        // has both, which counts as downloaded.
        listDocuments({doc("none", "beta"), doc("cur", "Alpha"), doc("old", "Gamma"), doc("both", "Delta")});
        m_home->writeFile(currentFile("cur"));
        m_home->writeFile("old-00000000.pdf");
        m_home->writeFile(currentFile("both"));
        m_home->writeFile("both-00000000.pdf");
        QSignalSpy changed(m_state.get(), &DocumentListPageState::changed);
        load();
        // One redraw when the load starts, one when it ends.
        QCOMPARE(changed.size(), 2);
        QVERIFY(!m_state->_error);
        // The order follows titles Alpha, Delta, Gamma, beta: the lower-case "beta" sorts after
        // every upper-case title.
        QCOMPARE(ids(m_state->_documents), (QStringList{"cur", "both", "old", "none"}));
        QCOMPARE(flagged(m_state->_downloaded), (QStringList{"both", "cur"}));
        QCOMPARE(flagged(m_state->_updated), QStringList{"old"});
        QVERIFY(!m_state->isDownloaded("none") && !m_state->isUpdated("none"));
        // The offline shelf stays empty after a successful load.
        QVERIFY(m_state->_offlineDocuments.isEmpty());
    }

    void emptyList() {
        listDocuments({});
        load();
        QVERIFY(!m_state->_error);
        QVERIFY(m_state->_documents.isEmpty());
    }

    // A failed load after a good one: the error, the list kept behind it,
    // and the shelf of documents on disk only when the shop was unreachable.
    void loadFailures_data() {
        QTest::addColumn<SandboxClient::Fault>("fault");
        // A status failure yields a fixed "Exception: …" text. A dropped connection fills the
        // shelf, and only "b" has a current-version file.
        QTest::addColumn<QString>("error"); // empty: a transport failure's own text
        QTest::addColumn<QStringList>("shelf");
        QTest::newRow("status") << SandboxClient::Fault{.status = 500}
                                << "Exception: Error retrieving documents: 500" << QStringList{};
        QTest::newRow("connection dropped")
            << SandboxClient::Fault{.drop = true} << QString() << QStringList{"b"};
    }
    void loadFailures() {
        QFETCH(SandboxClient::Fault, fault);
        QFETCH(QString, error);
        QFETCH(QStringList, shelf);
        listDocuments({doc("a", "Alpha"), doc("b", "Beta"), doc("c", "Gamma")});
        m_home->writeFile(currentFile("b"));
        m_home->writeFile("c-00000000.pdf"); // an older version only: nothing to open
        load();
        QCOMPARE(m_state->_documents.size(), 3);
        OfflineShelf::flush();

        m_shop->setFault("documents", fault);
        load();
        QVERIFY(m_state->_error);
        // For a transport failure the test checks only that the text is present and lacks the
        // "Exception: " form used for status errors.
        if (error.isEmpty()) {
            QVERIFY(!m_state->_error->isEmpty());
            QVERIFY(!m_state->_error->startsWith("Exception: "));
        } else {
            QCOMPARE(*m_state->_error, error);
        }
        QCOMPARE(ids(m_state->_offlineDocuments), shelf);
        // The failed load keeps the earlier list and flags behind the error.
        QCOMPARE(ids(m_state->_documents), (QStringList{"a", "b", "c"}));
        QCOMPARE(flagged(m_state->_downloaded), QStringList{"b"});

        // Retry once the shop answers again: the error and the shelf go.
        m_shop->clearFaults();
        load();
        QVERIFY(!m_state->_error);
        QVERIFY(m_state->_offlineDocuments.isEmpty());
        QVERIFY(!m_state->_documents.isEmpty());
    }

    void downloadStoresAndReturnsThePath() {
        load();
        const Document atlas = listed(atlasId);
        QCOMPARE(atlas.title, atlasTitle);
        QSignalSpy progress(m_state.get(), &DocumentListPageState::downloadProgress);
        QSignalSpy changedDocument(m_state.get(), &DocumentListPageState::documentChanged);
        TestSupport::DiagnosticCapture console;
        auto running = m_state->_handleDownload(atlas);
        // The busy flag is already set before the coroutine is awaited.
        QVERIFY(m_state->isDownloading(atlasId));
        const std::optional<QString> path = await(std::move(running));

        // The path is the folder plus expectedFileName, so it names the current version.
        QCOMPARE(path, m_home->documentsFolder() + "/" + DocumentFiles::expectedFileName(atlas));
        QVERIFY(QFile(*path).size() > 0);
        QVERIFY(m_state->isDownloaded(atlasId));
        QVERIFY(!m_state->isUpdated(atlasId));
        QVERIFY(!m_state->isDownloading(atlasId));
        QVERIFY(!progress.isEmpty());
        const QList<QVariant> last = progress.last();
        QCOMPARE(last.at(0).toString(), atlasId);
        // The last progress signal carries the id and a byte count equal to the final file size.
        QCOMPARE(last.at(1).toLongLong(), QFile(*path).size());
        // Busy, done, idle.
        QCOMPARE(changedDocument.size(), 3);
        // A successful download records exactly one DOWNLOAD action with the shop.
        QCOMPARE(logsOf("DOWNLOAD"), 1);
        QVERIFY(console.contains("[Download] Operation finished for id=" + atlasId));
    }

    // One row fails the document-details request, the other fails the file request itself.
    void downloadFailures_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("failure");
        QTest::newRow("details") << "document"
                                 << "Exception: Error retrieving document: 500";
        QTest::newRow("file") << "download"
                              << "Exception: HTTP error during download: 500";
    }
    void downloadFailures() {
        QFETCH(QString, endpoint);
        QFETCH(QString, failure);
        load();
        // The second load sees this older file, so the atlas is flagged as updated before the
        // failing download.
        m_home->writeFile(atlasId + "-00000000.pdf");
        load();
        QVERIFY(m_state->isUpdated(atlasId));
        m_shop->setFault(endpoint, {.status = 500});
        QSignalSpy message(m_state.get(), &DocumentListPageState::message);
        const std::optional<QString> path = await(m_state->_handleDownload(listed(atlasId)));
        QVERIFY(!path);
        QCOMPARE(message.size(), 1);
        // The single message is "Error downloading <title>: <failure text>".
        QCOMPARE(message.at(0).at(0).toString(), "Error downloading " + atlasTitle + ": " + failure);
        // The flags and the folder as they were.
        QVERIFY(m_state->isUpdated(atlasId));
        QVERIFY(!m_state->isDownloaded(atlasId));
        QVERIFY(!m_state->isDownloading(atlasId));
        // The older file is still there, since the failed download removed nothing.
        QVERIFY(m_home->files().contains(atlasId + "-00000000.pdf"));
        QCOMPARE(logsOf("DOWNLOAD"), 0);
    }

    void secondPressDuringADownloadDoesNothing() {
        load();
        const Document atlas = listed(atlasId);
        // The journal is cleared first, so the count below covers only this download.
        m_shop->clearJournal();
        auto running = m_state->_handleDownload(atlas);
        // A second start while the first download is running makes no further request for the
        // document.
        m_state->startDownload(atlas);
        QVERIFY(await(std::move(running)));
        QCOMPARE(m_shop->journalFor("/wp-json/api/documents/" + atlasId.toUtf8()).size(), 1);
    }

    void stateGoneDuringADownload() {
        load();
        const Document atlas = listed(atlasId);
        TestSupport::DiagnosticCapture console;
        auto running = m_state->_handleDownload(atlas);
        // The state is destroyed while the download is still running.
        m_state.reset();
        // The file is written; nothing else happens.
        const std::optional<QString> path = await(std::move(running));
        QVERIFY(path && QFile::exists(*path));
        // The file still arrives, but with no state left there is no finish line and no DOWNLOAD
        // action.
        QVERIFY(!console.contains("[Download] Operation finished"));
        QCOMPARE(logsOf("DOWNLOAD"), 0);
    }

    void openRequestsTheViewerAndLogs() {
        listDocuments({doc("cur", "Current")});
        m_home->writeFile(currentFile("cur"));
        load();
        QSignalSpy open(m_state.get(), &DocumentListPageState::openRequested);
        // openRequested carries the id and the full path of the current file.
        await(m_state->_openDocument(listed("cur")));
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0).at(0).toString(), QStringLiteral("cur"));
        QCOMPARE(open.at(0).at(1).toString(), m_home->documentsFolder() + "/" + currentFile("cur"));
        // The OPEN log can arrive after the await returns, so QTRY_COMPARE polls for it.
        QTRY_COMPARE(logsOf("OPEN"), 1);
    }

    void logoutRemovesOnlyTheAccessToken() {
        QSignalSpy signedOut(m_state.get(), &DocumentListPageState::signedOut);
        // Logout emits signedOut once and deletes the access token, while the refresh token is
        // still readable afterwards.
        await(m_state->_logout());
        QCOMPARE(signedOut.size(), 1);
        QVERIFY(!await(CredentialStore::read(CredentialStore::tokenKey)));
        QVERIFY(!await(CredentialStore::read(CredentialStore::refreshTokenKey)).value_or("").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDocumentListPageState)
#include "tst_document_list_page_state.moc"
