/*
 * Integration tests that drive document downloads from a sandbox shop through the list screen into
 * a temporary documents folder, then check the folder, the tile state, the message bar and the
 * console lines. Each test starts from a renewed session in init and ends with cleanup, which
 * drops the screen, resets chunked answers and leaves the session. Faults are injected per route
 * on the shop with setFault, and the shop's request journal shows which requests reached it. Two
 * scoped helpers in the anonymous namespace make the process obey file permissions even as root,
 * and mount a tiny tmpfs. Tests that need root or mounting skip themselves when those are not
 * available.
 */
#include "await.h"
#include "components/base_button.h"
#include "components/message_bar.h"
#include "flow_end.h"
#include "library/cover_loader.h"
#include "library/document_download.h"
#include "library/document_files.h"
#include "library/document_list_page.h"
#include "library/http_download.h"
#include "library_harness.h"
#include "screen_harness.h"
#include "services/api_service.h"
#include "shop_session.h"
#include "test_environment.h"

#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using TestSupport::await;
using Action = DocumentTile::Action;

namespace {
// The atlas is the document most tests download. Its title appears in every "Error downloading
// <title>: " message checked below.
const QString atlasId = QStringLiteral("atlas-of-patterns");
const QString atlasTitle = QStringLiteral("Atlas of Sewing Patterns");

// While it lives, the calling thread (the one the screen's steps run on) obeys
// file permissions even as root: the capabilities that override them are
// dropped from its effective set and given back at the end.
class PermissionsObeyed {
public:
    // Only root needs this. For any other user, permissions already apply, so the object does
    // nothing and active() still reports true.
    PermissionsObeyed() {
        if (::geteuid() != 0)
            return;
        // Reads the current capability sets into m_saved. If this fails, nothing is dropped and
        // m_dropped stays false.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities are numbered below 32, so they sit in the first of the two 32-bit data
        // words, and only reduced[0] has to change. Only the effective set is cleared; permitted
        // is kept, which is what lets the destructor raise them again.
        const quint32 dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~dropped;
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Restores the exact sets read in the constructor, and only if the drop took effect.
    ~PermissionsObeyed() {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copying is deleted so that two objects never both restore the same saved sets.
    PermissionsObeyed(const PermissionsObeyed&) = delete;
    PermissionsObeyed& operator=(const PermissionsObeyed&) = delete;
    // True when permission checks are really in force: either the process is not root, or the
    // override capabilities were dropped.
    bool active() const { return ::geteuid() != 0 || m_dropped; }

private:
    // Version 3 of the capability interface uses two data words; a pid of 0 targets the calling
    // thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

// A small tmpfs mounted on a folder while it lives (root only).
class SmallFileSystem {
public:
    // mkpath creates the mount point if it is missing. QProcess::execute returns the program's
    // exit code, or a negative value if it could not start or crashed, so only a zero exit counts
    // as mounted.
    SmallFileSystem(const QString& folder, const QString& size) : m_folder(folder) {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}) == 0;
    }
    // Unmounts only what this object mounted, which uncovers whatever the folder held before.
    ~SmallFileSystem() {
        if (m_mounted)
            QProcess::execute("umount", {m_folder});
    }
    bool mounted() const { return m_mounted; }
    // Remounts the same tmpfs read-only in place. Files written before the remount stay readable.
    bool makeReadOnly() const { return QProcess::execute("mount", {"-o", "remount,ro", m_folder}) == 0; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

// Downloads from the sandbox shop into a temporary documents folder.
class TestDownload : public QObject {
    Q_OBJECT

    std::optional<TestSupport::ShopSession> m_session;
    // The shown screen. Tests create it with showLoadedList after preparing the folder and the
    // shop, and cleanup resets it.
    std::unique_ptr<TavrelVelquist> m_root;

    // Requires m_root to be set.
    DocumentListPage* page() const { return TestSupport::listPage(*m_root); }

    // Searches the page's loaded documents by id. It returns a default Document when the id is not
    // listed.
    Document listed(const QString& id) const {
        for (const Document& document : page()->_documents)
            if (document.id == id)
                return document;
        return {};
    }

    QString atlasFile() const {
        // The name the current version of the atlas is expected to have: id, a dash, the hash of
        // its updated_at, and ".pdf". It reads the listed document, so the page must still exist.
        return atlasId + "-" + DocumentFiles::hashString(listed(atlasId).updated_at) + ".pdf";
    }

    // A real download address of the shop for the atlas, valid for minutes.
    static QString freshAddress() { return await(ApiService::getDocumentDetails(atlasId)).download_url; }

    // The next details answer names this id and address.
    void answerDetails(const QString& id, const QString& address) const {
        // The canned body carries only an id and a download_url. Since .times is 1, it answers
        // just the next details request, after which the shop answers normally again.
        const nlohmann::json body{{"id", id.toStdString()}, {"download_url", address.toStdString()}};
        m_session->shop().setFault(
            "document", {.status = 200, .times = 1, .body = QByteArray::fromStdString(body.dump())});
    }

    // Runs the download of the tile's document through the screen, to its end.
    void download(const Document& document) { await(page()->_handleDownload(document)); }

    // An empty string means no message bar is up. Several tests use that to mean no error was
    // shown.
    QString messageShown() const {
        MessageBar* bar = MessageBar::current(m_root.get());
        return bar ? bar->text() : QString();
    }

    // Counts journal entries whose target falls under /download/. Tests clear the journal first so
    // that only one attempt is counted.
    int downloadRequests() const { return m_session->shop().journalFor("/download/").size(); }

private Q_SLOTS:
    void initTestCase() {
        TestSupport::initApplication();
        CoverLoader::instance(); // its cache folder outside the temporary homes
        m_session.emplace();
    }
    void cleanupTestCase() { m_session.reset(); }

    // Each test starts from a fresh session, so folder contents and shop faults from one test do
    // not reach the next.
    void init() { QVERIFY(m_session->renew()); }
    void cleanup() {
        // Reset here as well as in the tests, so a test that fails midway does not leave chunked
        // answers on for the next one.
        m_session->shop().setChunked(false);
        m_root.reset();
        m_session->leave();
    }

    // Two older versions and a user file with the same prefix exist beforehand. Only the two older
    // versions may go, and they must go after the new bytes are in.
    void replacesBothOlderVersionsAfterWriting() {
        m_session->home().writeFile(atlasId + "-00000001.pdf");
        m_session->home().writeFile(atlasId + "-0000abcd.pdf");
        m_session->home().writeFile(atlasId + "-notes.txt", "the user's own");
        m_root = TestSupport::showLoadedList();
        DocumentTile* tile = page()->tileFor(atlasId);
        QCOMPARE(tile->action(), Action::Update);
        QSignalSpy progress(tile->progressBar(), &QProgressBar::valueChanged);

        TestSupport::DiagnosticCapture console;
        // The one-time 300 ms delay keeps the download busy long enough to observe the spinner and
        // the disabled button.
        m_session->shop().setFault("download", {.delayMs = 300, .times = 1});
        QTest::mouseClick(tile->actionButton(), Qt::LeftButton);
        // Busy: the spinner, and no second press.
        QVERIFY(tile->actionButton()->loading());
        QVERIFY(!tile->actionButton()->isClickable());
        // Waits up to 20 s for the page's in-progress flag for the atlas to clear.
        QTRY_VERIFY_WITH_TIMEOUT(!page()->_downloading.value(atlasId), 20000);

        QCOMPARE(tile->action(), Action::Open);
        const QString folder = m_session->home().documentsFolder();
        // Both older versions are gone, and the user's notes file is kept beside the new version.
        QCOMPARE(m_session->home().files(), (QStringList{atlasFile(), atlasId + "-notes.txt"}));
        QFile written(folder + "/" + atlasFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The byte count must equal the size the shop listed for the atlas.
        QCOMPARE(bytes.size(), listed(atlasId).size_bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toInt(), 1000); // a determinate bar: the length was known

        const QString path = folder + "/" + atlasFile();
        QStringList lines = console.lines();
        // Exactly ten lines, in this order. The old-version deletions come after "Downloaded
        // bytes", so older versions are removed only once the new content is complete. The action
        // log comes just before "Operation finished".
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], "[Download] Starting download for document id=" + atlasId);
        QVERIFY(lines[1].startsWith("[Download] Details obtained: id=" + atlasId +
                                    ", url=" + m_session->shop().origin() + "/download/"));
        QCOMPARE(lines[2], QString("[Download] Downloaded bytes: %1").arg(bytes.size()));
        QCOMPARE(lines[3],
                 "[Download] Deleting old version file: " + folder + "/" + atlasId + "-00000001.pdf");
        QCOMPARE(lines[4],
                 "[Download] Deleting old version file: " + folder + "/" + atlasId + "-0000abcd.pdf");
        QCOMPARE(lines[5], "[Download] File saved at: " + path);
        QCOMPARE(lines[6], QStringLiteral("[Download] File exists after write: true"));
        QCOMPARE(lines[7], QString("[Download] Directory contents after write: [%1, %2]")
                               .arg(path, folder + "/" + atlasId + "-notes.txt"));
        QCOMPARE(lines[8], "[LogAction] Logging DOWNLOAD for " + atlasId);
        QCOMPARE(lines[9], "[Download] Operation finished for id=" + atlasId);
    }

    // Each row gives an id, the folder's files beforehand, and those that must survive. Files of a
    // different id that shares a prefix must stay, for example "12-3-…" files when downloading id
    // 12. Files not shaped as a lowercase version name also stay, such as "123-notes.txt" and
    // "123-NOTES.PDF".
    void deletesOnlyItsOwnVersionFiles_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("12 beside 12-3")
            << "12" << QStringList{"12-3-6c7a6490.pdf", "12-00000000.pdf", "12-3-00000000.pdf"}
            << QStringList{"12-3-00000000.pdf", "12-3-6c7a6490.pdf"};
        QTest::newRow("12-3 beside 12") << "12-3" << QStringList{"12-00000000.pdf", "12-3-00000000.pdf"}
                                        << QStringList{"12-00000000.pdf"};
        QTest::newRow("123 beside the user's notes")
            << "123" << QStringList{"123-notes.txt", "123-deadbeef.pdf", "123-NOTES.PDF"}
            << QStringList{"123-NOTES.PDF", "123-notes.txt"};
    }
    void deletesOnlyItsOwnVersionFiles() {
        QFETCH(QString, id);
        QFETCH(QStringList, before);
        QFETCH(QStringList, kept);
        for (const QString& name : before)
            m_session->home().writeFile(name);
        m_root = TestSupport::showLoadedList();
        // A document built by hand, not one from the list. Its updated_at fixes the hash in the
        // name that gets written.
        Document document;
        document.id = id;
        document.title = "Prefixes";
        document.updated_at = "2024-05-02 14:30:00";
        // The details answer for this made-up id carries a working atlas address, so the atlas
        // bytes are saved under the id being tested.
        answerDetails(id, freshAddress());
        download(document);
        QStringList expected = kept;
        // The new version's name uses the hash of the updated_at set above. The sort makes the
        // comparison order-independent, on the assumption that files() returns names sorted.
        expected << id + "-6c7a6490.pdf";
        expected.sort();
        QCOMPARE(m_session->home().files(), expected);
        // The page marks the id as downloaded even though the id is not among the listed
        // documents.
        QVERIFY(page()->_downloaded.value(id));
    }

    // Each row names a fault, the start of the message expected after the title prefix, and
    // whether a download request reached the shop. Non-200 answers fail even when they are 2xx,
    // such as 201. Address and details faults fail before any download is sent. Drop and
    // truncation rows expect an empty message start, so only the prefix and some text after it are
    // checked.
    void failuresLeaveTheFolderAsItWas_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("201") << "status 201"
                             << "Exception: HTTP error during download: 201" << true;
        QTest::newRow("304") << "status 304"
                             << "Exception: HTTP error during download: 304" << true;
        QTest::newRow("404") << "status 404"
                             << "Exception: HTTP error during download: 404" << true;
        QTest::newRow("empty address") << "address "
                                       << "Exception: Missing download URL" << false;
        QTest::newRow("file scheme") << "address file:///etc/hostname"
                                     << "Exception: Unsupported download URL" << false;
        QTest::newRow("ftp scheme") << "address ftp://127.0.0.1/a.pdf"
                                    << "Exception: Unsupported download URL" << false;
        QTest::newRow("details refused") << "details 500"
                                         << "Exception: Error retrieving document: 500" << false;
        QTest::newRow("connection dropped") << "drop"
                                            << "" << true;
        QTest::newRow("cut off halfway") << "truncate"
                                         << "" << true;
        QTest::newRow("cut off halfway, chunked") << "truncate chunked"
                                                  << "" << true;
    }
    void failuresLeaveTheFolderAsItWas() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, fetched);
        // An older version is present so the test can show that a failed download neither deletes
        // it nor leaves a partial file beside it.
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        m_root = TestSupport::showLoadedList();
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
        // A snapshot of the whole folder, which is compared in full after the attempt.
        const QStringList before = m_session->home().everything();
        // The fault string picks the shop route and the kind of fault. "address …" sends
        // everything after the 8-character "address " prefix as the download_url, which is the
        // empty string for the "empty address" row. Truncation cuts the body after half the listed
        // size.
        if (fault.startsWith("status "))
            m_session->shop().setFault("download", {.status = fault.mid(7).toInt()});
        else if (fault.startsWith("address "))
            answerDetails(atlasId, fault.mid(8));
        else if (fault == "details 500")
            m_session->shop().setFault("document", {.status = 500});
        else if (fault == "drop")
            m_session->shop().setFault("download", {.drop = true});
        else if (fault == "absurd chunk")
            m_session->shop().setFault("download", {.absurdChunk = true});
        else if (fault.startsWith("truncate"))
            m_session->shop().setFault("download",
                                       {.truncateAfterBytes = int(listed(atlasId).size_bytes / 2)});
        // Chunked answers are on only for the row whose fault ends in "chunked".
        m_session->shop().setChunked(fault.endsWith("chunked"));
        // Clears requests made while the list loaded, so downloadRequests reflects only this
        // attempt.
        m_session->shop().clearJournal();

        TestSupport::DiagnosticCapture console;
        download(listed(atlasId));
        m_session->shop().setChunked(false);

        QCOMPARE(m_session->home().everything(), before);
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
        QVERIFY(!page()->_downloading.value(atlasId));
        // A download request must have reached the shop exactly when the row says so.
        QCOMPARE(downloadRequests() > 0, fetched);
        const QString prefix = "Error downloading " + atlasTitle + ": ";
        QVERIFY2(messageShown().startsWith(prefix + message), qPrintable(messageShown()));
        // Even where the row's expected text is empty, some reason must follow the prefix.
        QVERIFY(messageShown().size() > prefix.size());
        // The console error line carries the same text as the message bar after the prefix. It is
        // followed by a stack trace, and the operation's closing line is always the last line.
        QVERIFY(console.contains("[Download][ERROR] id=" + atlasId + " -> " + message));
        QVERIFY(console.contains("StackTrace: "));
        QCOMPARE(console.lines().last(), "[Download] Operation finished for id=" + atlasId);
        // A failed download sends no action log, either locally or to the shop.
        QVERIFY(!console.contains("[LogAction]"));
        QVERIFY(m_session->shop().actionLogs().empty());
    }

    // Ids that hold a parent reference, a slash, a bare "..", or an embedded NUL. The NUL is built
    // with QChar(0), because a string literal would end there.
    void unsafeIdsNeverWriteOutside_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "../escape";
        QTest::newRow("slash") << "sub/escape";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("NUL") << QString("escape") + QChar(0) + "x";
    }
    void unsafeIdsNeverWriteOutside() {
        QFETCH(QString, id);
        m_root = TestSupport::showLoadedList();
        const QStringList before = m_session->home().everything();
        // This clear comes before freshAddress, and the second clear comes after it. The details
        // request made by freshAddress is therefore dropped, and the journal afterwards holds only
        // what the download attempt sends.
        m_session->shop().clearJournal();
        // Even a shop that would answer with a working address gets no request.
        answerDetails(id, freshAddress());
        m_session->shop().clearJournal();
        Document document;
        document.id = id;
        document.title = "Unsafe";
        download(document);
        QCOMPARE(m_session->home().everything(), before);
        // The id is refused before any request at all, so even the canned details answer goes
        // unused.
        QVERIFY(m_session->shop().journal().isEmpty());
        QVERIFY(messageShown().startsWith("Error downloading Unsafe: Exception: Invalid document id"));
    }

    // The screen is replaced while the download waits on the 1.5 s delay. The transfer still has
    // to finish and write the file, without sending an action log or showing a message.
    void screenClosedDuringDownload() {
        m_session->home().writeFile(atlasId + "-00000001.pdf");
        m_root = TestSupport::showLoadedList();
        m_session->shop().setFault("download", {.delayMs = 1500, .times = 1});
        TestSupport::DiagnosticCapture console;
        QTest::mouseClick(page()->tileFor(atlasId)->actionButton(), Qt::LeftButton);
        // Waiting for the details line ensures the download request is in flight before navigating
        // away.
        QTRY_VERIFY(console.contains("[Download] Details obtained: "));
        QPointer<QWidget> list = page();
        m_root->navigator()->pushNamedAndRemoveAll("/login");
        // Waits until the list page has been deleted.
        QTRY_VERIFY(list.isNull());
        // Spelled out here rather than taken from atlasFile, because that helper reads the page,
        // which no longer exists.
        const QString name = atlasId + "-6c7a6490.pdf";
        QTRY_VERIFY_WITH_TIMEOUT(console.contains("[Download] Directory contents after write: "), 20000);
        // That line is the download's last step; an action log, had one been
        // sent for a screen that is gone, would be on its way now.
        QVERIFY(TestSupport::waitForNetwork());
        QCOMPARE(m_session->home().files(), QStringList{name}); // written whole, no temporary file left
        // 44 characters is exactly "[Download] Directory contents after write: [", so the last
        // console line must be that one.
        QCOMPARE(console.lines().last().left(44),
                 QStringLiteral("[Download] Directory contents after write: ["));
        QVERIFY(!console.contains("[LogAction]"));
        QVERIFY(m_session->shop().actionLogs().empty());
        QVERIFY(messageShown().isEmpty());
    }

    // The logged address must stop before the query. No line may hold the signature value, a '?',
    // the Expires parameter, or the fragment appended below.
    void signedAddressNeverReachesTheConsole() {
        m_root = TestSupport::showLoadedList();
        const QString address = freshAddress();
        const qsizetype query = address.indexOf('?');
        // The shop's address must have a query and a signed part, or the checks below would pass
        // without testing anything.
        QVERIFY(query > 0 && address.contains("Signature="));
        answerDetails(atlasId, address + "#part");
        TestSupport::DiagnosticCapture console;
        download(listed(atlasId));
        QVERIFY(page()->_downloaded.value(atlasId));
        QVERIFY(
            console.contains("[Download] Details obtained: id=" + atlasId + ", url=" + address.left(query)));
        // Skips the 10 characters of "Signature=" and keeps the value up to the next '&'.
        const QString signature = address.mid(address.indexOf("Signature=") + 10).section('&', 0, 0);
        QVERIFY(!signature.isEmpty());
        for (const QString& line : console.lines()) {
            QVERIFY2(!line.contains(signature) && !line.contains('?') && !line.contains("Expires") &&
                         !line.contains("#part"),
                     qPrintable(line));
        }
        QCOMPARE(m_session->home().files(), QStringList{atlasFile()});
    }

    // A chunked answer has no length, so the bar never gets a value. The bytes written must still
    // equal the listed size and end the PDF properly.
    void chunkedAnswerWithoutLength() {
        m_session->home().writeFile(atlasId + "-00000001.pdf");
        m_session->shop().setChunked(true);
        m_root = TestSupport::showLoadedList();
        DocumentTile* tile = page()->tileFor(atlasId);
        QVERIFY(tile);
        QSignalSpy progress(tile->progressBar(), &QProgressBar::valueChanged);
        download(listed(atlasId));
        m_session->shop().setChunked(false);
        QCOMPARE(m_session->home().files(), QStringList{atlasFile()});
        QFile written(m_session->home().documentsFolder() + "/" + atlasFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.size(), listed(atlasId).size_bytes);
        QVERIFY(written.readAll().trimmed().endsWith("%%EOF"));
        QVERIFY(progress.isEmpty()); // no length announced: the spinner alone
        QCOMPARE(tile->action(), Action::Open);
    }

    // Downloads and a sign-in run on threads of their own: with every thread
    // of the global pool held by long work (PDF pages), several downloads and
    // a sign-in at the same time all end while that work still runs.
    void transfersNeverWaitForTheGlobalPool() {
        // A real address, taken before the pool is held. Every transfer below fetches the same
        // address.
        const QByteArray address = freshAddress().toUtf8();
        QThreadPool* global = QThreadPool::globalInstance();
        QSemaphore release;
        QSemaphore started;
        std::atomic<bool> heldWorkEnded{false};
        QList<QFuture<void>> held;
        // One blocking task per global pool thread, so no pooled thread is free for the transfers.
        for (int i = 0; i < global->maxThreadCount(); ++i)
            held.append(QtConcurrent::run(global, [&] {
                started.release();
                release.tryAcquire(1, 60000); // ends by itself should a transfer wait for it
                heldWorkEnded = true;
            }));
        // Releases and joins the held tasks on every exit path, including a failed QVERIFY, before
        // the semaphores and the flag they use go out of scope.
        const auto endHeldWork = qScopeGuard([&] {
            release.release(int(held.size()));
            for (QFuture<void>& work : held)
                work.waitForFinished();
        });
        // Waits up to 10 s until every held task is running. Only then is the pool really full.
        QVERIFY(started.tryAcquire(global->maxThreadCount(), 10000));

        constexpr int downloads = 3;
        std::vector<std::unique_ptr<QTemporaryFile>> files;
        std::vector<std::shared_ptr<HttpDownload::Progress>> progress;
        std::vector<QCoro::Task<HttpDownload::Result>> running;
        for (int i = 0; i < downloads; ++i) {
            files.push_back(std::make_unique<QTemporaryFile>());
            QVERIFY(files.back()->open());
            progress.push_back(std::make_shared<HttpDownload::Progress>());
            // Each download writes into its own open temporary file through its native handle and
            // reports into its own Progress.
            running.push_back(
                HttpDownload::fetch(address, files.back()->handle(), progress.back(), 60, qint64(1) << 32));
        }
        const ApiResponse signedIn =
            await(ApiService::login(SandboxClient::sampleEmail, SandboxClient::samplePassword,
                                    QStringLiteral("b4d2f6a8-1c3e-4f50-9a7b-2e4f6a8c0d1e")));
        // The sign-in must succeed while the pool is still held. The flag check that follows shows
        // it did not wait for the held tasks to time out.
        QCOMPARE(signedIn.statusCode, 200);
        QVERIFY2(!heldWorkEnded, "the sign-in waited for the global pool");
        for (int i = 0; i < downloads; ++i) {
            // Each result is awaited in turn. The bytes written must match the progress total, the
            // file size, and a PDF header.
            const HttpDownload::Result result = await(std::move(running[std::size_t(i)]));
            QVERIFY2(result.complete, qPrintable(result.error));
            QCOMPARE(result.status, 200L);
            QVERIFY(result.written > 0);
            QCOMPARE(result.written, progress[std::size_t(i)]->total.load());
            QFile written(files[std::size_t(i)]->fileName());
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.size(), result.written);
            QVERIFY(written.read(5) == "%PDF-");
        }
        QVERIFY2(!heldWorkEnded, "a download waited for the global pool");
    }

    // The first listing of the folder removes every ".incoming." file, including one with nothing
    // after the dot and a symbolic link. The link's target is left in place, and other hidden
    // files stay.
    void staleIncomingFilesRemovedOnFirstUse() {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString target = outside.path() + "/kept.pdf";
        // The target just has to exist, so the test can later show it survived the link's removal.
        QFile(target).open(QIODevice::WriteOnly);
        m_session->home().writeFile(".incoming.a1b2c3", "partial from a crash");
        m_session->home().writeFile(".incoming.", "partial");
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        m_session->home().writeFile(".hidden-notes");
        QVERIFY(QFile::link(target, m_session->home().documentsFolder() + "/.incoming.link"));
        m_root = TestSupport::showLoadedList();
        QCOMPARE(m_session->home().files(), (QStringList{".hidden-notes", atlasId + "-00000001.pdf"}));
        QVERIFY(QFileInfo::exists(target)); // the link went, not what it pointed to

        // Later uses in the same run leave a file of that shape alone: it may
        // be a download under way.
        m_session->home().writeFile(".incoming.later", "under way");
        // A second load in the same run must leave the newly written ".incoming." file alone.
        page()->_loadDocuments();
        QTRY_VERIFY(!page()->_isLoading);
        QVERIFY(m_session->home().files().contains(".incoming.later"));
    }

    // Each row pairs a umask with the mode a new document must get, namely 0666 with the mask's
    // bits cleared. For example, 0666 & ~0027 gives 0640.
    void documentsFollowTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 0022 << 0644;
        QTest::newRow("027") << 0027 << 0640;
        QTest::newRow("002") << 0002 << 0664;
    }
    void documentsFollowTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // umask is process-wide. The guard restores the previous mask even if a check fails.
        const mode_t previous = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        m_root = TestSupport::showLoadedList();
        download(listed(atlasId));
        QCOMPARE(m_session->home().files(), QStringList{atlasFile()});
        struct stat status {};
        QCOMPARE(
            ::stat(QFile::encodeName(m_session->home().documentsFolder() + "/" + atlasFile()).constData(),
                   &status),
            0);
        // Only the permission bits are compared; the file-type bits are masked off.
        QCOMPARE(int(status.st_mode & 0777), mode);
    }

    // Addresses carrying a literal space, a lone '%', a space in the path, or surrounding blanks
    // must still download.
    void tolerantAddresses_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("space in the query") << "query space";
        QTest::newRow("stray percent in the query") << "query percent";
        QTest::newRow("space in the path") << "path space";
        QTest::newRow("surrounding spaces") << "trim";
    }
    void tolerantAddresses() {
        QFETCH(QString, change);
        m_root = TestSupport::showLoadedList();
        QString address = freshAddress();
        // The path change inserts before the '?', so it relies on the shop's address having a
        // query.
        if (change == "query space")
            address += "&name=Atlas of Patterns.pdf";
        else if (change == "query percent")
            address += "&discount=100%";
        else if (change == "path space")
            address.insert(address.indexOf('?'), "/Atlas of Patterns.pdf");
        else
            address = "  " + address + " ";
        answerDetails(atlasId, address);
        m_session->shop().clearJournal();
        download(listed(atlasId));
        QVERIFY2(messageShown().isEmpty(), qPrintable(messageShown()));
        QCOMPARE(m_session->home().files(), QStringList{atlasFile()});
        const QList<SandboxClient::JournalEntry> fetched = m_session->shop().journalFor("/download/");
        QCOMPARE(fetched.size(), 1);
        // Exactly one request was made, and its target holds no literal space, so the space was
        // sent encoded.
        QVERIFY(!fetched[0].target.contains(' '));
    }

    // The folder keeps write and search permission for everyone but loses read, so listing it
    // fails while files inside could still be reached by name.
    void unlistableFolderFailsTheDownload() {
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        m_root = TestSupport::showLoadedList();
        const QString folder = m_session->home().documentsFolder();
        const QStringList before = m_session->home().files();
        QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup |
                                                  QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther));
        // Gives the owner back full access when the test ends, even after a skip or a failed
        // check, so the temporary home can be removed.
        const auto restore = qScopeGuard([folder] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        {
            // Scoped to the download only. Root's override capabilities come back before the
            // checks below.
            PermissionsObeyed obeyed;
            if (!obeyed.active())
                QSKIP("the permission-overriding capabilities cannot be dropped here");
            download(listed(atlasId));
        }
        const QString expected = "Error downloading " + atlasTitle +
                                 ": FileSystemException: Directory listing failed, path = '" + folder + "'";
        QVERIFY2(messageShown().startsWith(expected), qPrintable(messageShown()));
        // Read permission must return before files() can list the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(m_session->home().files(), before); // no temporary file, the older version kept
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
    }

    void failingFolderKeepsTheOlderVersion_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << "read-only"
                                   << "Read-only file system";
        QTest::newRow("full") << "full"
                              << "No space left on device";
    }
    // Writing into a 4 KiB tmpfs that is either read-only or already full must fail with the
    // system's reason. The older version must survive byte for byte.
    void failingFolderKeepsTheOlderVersion() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // Mounting needs root. Other users skip before anything is mounted.
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // One page, which the older version takes: not one byte of the download fits.
        SmallFileSystem small(m_session->home().documentsFolder(), "4k");
        if (!small.mounted())
            QSKIP("mounting is not permitted here");
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        // The remount happens after the older version is written, so the file exists on a
        // read-only file system.
        if (how == "read-only")
            QVERIFY(small.makeReadOnly());
        m_root = TestSupport::showLoadedList();
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
        download(listed(atlasId));
        QVERIFY2(messageShown().startsWith("Error downloading " + atlasTitle + ": FileSystemException: "),
                 qPrintable(messageShown()));
        QVERIFY2(messageShown().contains(reason), qPrintable(messageShown()));
        QCOMPARE(m_session->home().files(), QStringList{atlasId + "-00000001.pdf"});
        QFile older(m_session->home().documentsFolder() + "/" + atlasId + "-00000001.pdf");
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older version"));
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
    }

    // The shop's /redirect route points at a plain http address. The download must fail without
    // following it.
    void redirectNeverLeavesHttps() {
        // Stands for a plain-http server: it only counts who comes.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        int connections = 0;
        // Accepts and closes every connection, counting each one.
        connect(&plain, &QTcpServer::newConnection, &plain, [&] {
            while (QTcpSocket* socket = plain.nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        m_root = TestSupport::showLoadedList();
        const QString target = QString("http://127.0.0.1:%1/atlas.pdf").arg(plain.serverPort());
        answerDetails(atlasId,
                      m_session->shop().origin() + "/redirect?to=" + QUrl::toPercentEncoding(target));
        download(listed(atlasId));
        QVERIFY2(messageShown().startsWith("Error downloading " + atlasTitle + ": "),
                 qPrintable(messageShown()));
        // The shop saw the redirect request exactly once, and the plain server saw no connection.
        QCOMPARE(m_session->shop().journalFor("/redirect").size(), 1);
        QCOMPARE(connections, 0);
        QCOMPARE(m_session->home().files(), QStringList{atlasId + "-00000001.pdf"});
    }

    void bodyPastTheLimitFails_data() {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("length announced") << false;
        QTest::newRow("chunked") << true;
    }
    void bodyPastTheLimitFails() {
        QFETCH(bool, chunked);
        m_session->home().writeFile(atlasId + "-00000001.pdf", "older version");
        m_root = TestSupport::showLoadedList();
        // Lowers the ceiling to 4096 bytes for this test. The guard sets it back to 8 GiB (8 <<
        // 30) afterwards.
        DocumentDownload::setBodyCeiling(4096);
        const auto restore = qScopeGuard([] { DocumentDownload::setBodyCeiling(qint64(8) << 30); });
        m_session->shop().setChunked(chunked);
        Document undeclared = listed(atlasId);
        QVERIFY(undeclared.size_bytes > 4096);
        // With no listed size, the ceiling alone bounds the body, both with a length header and
        // chunked.
        undeclared.size_bytes = 0; // no size from the shop: the ceiling holds
        download(undeclared);
        m_session->shop().setChunked(false);
        // The whole message is fixed, including the ceiling figure in it.
        QCOMPARE(messageShown(), "Error downloading " + atlasTitle +
                                     ": Exception: Download larger than expected: more than 4096 bytes");
        QCOMPARE(m_session->home().files(), QStringList{atlasId + "-00000001.pdf"});
    }

    // A symbolic link named like the current version must not count as downloaded. The download
    // must replace the link with a real file and leave the link's target unchanged.
    void linksInTheFolderAreNeverFollowed() {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString target = outside.path() + "/elsewhere.pdf";
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 not the document");
        }
        m_root = TestSupport::showLoadedList();
        const QString name = atlasFile();
        const QString path = m_session->home().documentsFolder() + "/" + name;
        // Created after the first load, so the reload below is the one that has to ignore it.
        QVERIFY(QFile::link(target, path));
        page()->_loadDocuments();
        QTRY_VERIFY(!page()->_isLoading);
        // Named like the current version, yet no document: not offered for opening.
        QVERIFY(!page()->_downloaded.value(atlasId));
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);

        download(listed(atlasId));
        QVERIFY(page()->_downloaded.value(atlasId));
        QVERIFY(!QFileInfo(path).isSymLink());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.size(), listed(atlasId).size_bytes);
        QFile untouched(target);
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray("%PDF-1.4 not the document"));

        // A dangling link at the name is replaced, never written through.
        QFile::remove(path);
        const QString dangling = outside.path() + "/never-created.pdf";
        QVERIFY(QFile::link(dangling, path));
        download(listed(atlasId));
        // The dangling link's target must still not exist, which shows nothing was written through
        // the link.
        QVERIFY(!QFileInfo::exists(dangling));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).size(), listed(atlasId).size_bytes);
    }

    // After the shop publishes a new updated_at and the list reloads, the tile offers an update
    // again. The next download leaves only the file named with the new hash.
    void newEditionReplacesTheOldOne() {
        m_root = TestSupport::showLoadedList();
        download(listed(atlasId));
        const QString first = atlasFile();
        QCOMPARE(m_session->home().files(), QStringList{first});
        m_session->shop().publishNewVersion(atlasId, "2025-01-01 00:00:00");
        page()->_loadDocuments();
        QTRY_VERIFY(!page()->_isLoading);
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Update);
        download(listed(atlasId));
        QCOMPARE(m_session->home().files(),
                 QStringList{atlasId + "-" + DocumentFiles::hashString("2025-01-01 00:00:00") + ".pdf"});
        QCOMPARE(page()->tileFor(atlasId)->action(), Action::Open);
    }
};

// QTEST_MAIN supplies main, which runs every private slot of TestDownload, each test between init
// and cleanup.
QTEST_MAIN(TestDownload)
#include "tst_download.moc"
