// Figures of the document library: a 300 MB download from the sandbox shop
// against curl fetching the same kind of address, with the process's peak
// memory during the download; a list load of 2,000 documents against a
// folder of 4,000 files; and the list screen (offscreen) showing 2,000
// documents with 2,000 distinct covers from the sandbox: first load, refresh
// and refresh with covers that carry an ETag, with the longest stretch the UI
// thread spent without turning its event loop; then leaving the screen. Run through
// tests/services/with-services (bench/run-all).
//   library_bench [--rounds N] [--curl PATH] [--list-only] [--stacks MS]
// (--stacks samples the UI thread's stack while the loop is held longer than MS
// and prints it under the list screen's steps.)
#include "await.h"
#include "bench_support.h"
#include "components/app_theme.h"
#include "library/cover_loader.h"
#include "library/document_download.h"
#include "library/document_files.h"
#include "library/document_list.h"
#include "library/path_utils.h"
#include "sandbox_client.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/sign_in.h"
#include "utils/app_info.h"

#include "library/document_list_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <cstdio>
#include <stdexcept>

using TestSupport::await;

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

// Resident set and its peak, in bytes.
qint64 statusValue(const char* name) {
    const qint64 kilobytes = BenchSupport::statusKilobytes(name);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

Document findDocument(const QString& id) {
    for (const Document& document : await(ApiService::getDocuments()))
        if (document.id == id)
            return document;
    throw std::runtime_error("the shop does not list " + id.toStdString());
}

// curl fetching a fresh address of the document into a file of the folder; seconds and bytes.
std::pair<double, qint64> curlDownload(const QString& curl, const QString& documentId,
                                       const QString& output) {
    const QString address = await(ApiService::getDocumentDetails(documentId)).download_url;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(curl, {"--silent", "--show-error", "--fail", "--cacert",
                         qEnvironmentVariable("TAVREL_SANDBOX_CA"), "--output", output, "--write-out",
                         "%{size_download}", address});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        throw std::runtime_error("curl failed: " + process.readAllStandardError().toStdString());
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile::remove(output);
    return {seconds, process.readAllStandardOutput().trimmed().toLongLong()};
}

void benchDownload(const QString& curl, int rounds) {
    const Document document = findDocument(QStringLiteral("large-catalogue"));
    const QString folder = appDocumentsDirectory();
    // The shop makes the document on its first download: not part of any figure.
    const QString curlOutput = folder + "/curl-output.bin";
    curlDownload(curl, document.id, curlOutput);

    double bestApp = 1e9, bestCurl = 1e9;
    qint64 bytes = 0, worstGrowth = 0, rssBefore = 0, peak = 0;
    for (int round = 0; round < rounds; ++round) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        rssBefore = statusValue("VmRSS:");
        const bool peakReset = BenchSupport::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        auto observer = std::make_shared<DocumentDownload::Observer>();
        const QString path = await(DocumentDownload::run(document, observer));
        const double seconds = timer.nsecsElapsed() / 1e9;
        peak = peakReset ? statusValue("VmHWM:") : -1;
        bytes = QFileInfo(path).size();
        bestApp = std::min(bestApp, seconds);
        if (peak > 0)
            worstGrowth = std::max(worstGrowth, peak - rssBefore);

        const auto [curlSeconds, curlBytes] = curlDownload(curl, document.id, curlOutput);
        if (curlBytes != bytes)
            throw std::runtime_error("curl and the application fetched different sizes");
        bestCurl = std::min(bestCurl, curlSeconds);
    }
    QDir(folder).removeRecursively();
    const double appRate = bytes / mebibyte / bestApp;
    const double curlRate = bytes / mebibyte / bestCurl;
    print(
        QStringLiteral("download of %1 MiB (best of %2; the application's time includes the details request "
                       "and flushing the file to disk):")
            .arg(bytes / mebibyte, 0, 'f', 1)
            .arg(rounds));
    print(QStringLiteral("  application  %1 s  %2 MiB/s").arg(bestApp, 0, 'f', 2).arg(appRate, 0, 'f', 1));
    print(
        QStringLiteral("  curl         %1 s  %2 MiB/s (into a file of the same folder, not flushed to disk)")
            .arg(bestCurl, 0, 'f', 2)
            .arg(curlRate, 0, 'f', 1));
    print(QStringLiteral("  throughput ratio %1 (target at least 0.80): %2")
              .arg(appRate / curlRate, 0, 'f', 2)
              .arg(appRate / curlRate >= 0.8 ? "met" : "NOT MET"));
    if (worstGrowth > 0 || peak > 0)
        print(QStringLiteral(
                  "  peak memory growth during the download %1 MiB (resident before %2 MiB; target below "
                  "64 MiB): %3")
                  .arg(worstGrowth / mebibyte, 0, 'f', 1)
                  .arg(rssBefore / mebibyte, 0, 'f', 1)
                  .arg(worstGrowth < 64 * mebibyte ? "met" : "NOT MET"));
    else
        print(QStringLiteral("  peak memory: /proc/self/clear_refs unavailable, not measured"));
}

using BenchSupport::LoopWatchdog;

// Every tile made, none waiting for its cover, and no cover request left
// (a cover shown stays shown while it is checked again).
bool coversSettled(DocumentListPage* page) {
    if (page->tiles().size() != page->_documents.size() || CoverLoader::instance()->pending() > 0)
        return false;
    for (DocumentTile* tile : page->tiles())
        if (tile->coverState() == DocumentTile::Cover::Loading)
            return false;
    return true;
}

int loadedCovers(DocumentListPage* page) {
    int loaded = 0;
    for (DocumentTile* tile : page->tiles())
        loaded += tile->coverState() == DocumentTile::Cover::Loaded ? 1 : 0;
    return loaded;
}

// The shop lists `count` documents, each with a drawn cover of its own.
void listCatalogue(const SandboxClient& shop, int count, const QString& coverQuery) {
    nlohmann::json documents = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        documents.push_back({{"id", "doc-" + std::to_string(i)},
                             {"title", "Pattern " + std::to_string((i * 7919) % count)},
                             {"updated_at", "2024-01-01 00:00:00"},
                             {"size_bytes", 1000},
                             {"image_url", shop.generatedCover(i, coverQuery).toStdString()}});
    shop.setFault(
        "documents",
        {.status = 200, .body = QByteArray::fromStdString(nlohmann::json{{"documents", documents}}.dump())});
}

// One step of the screen: started by `start`, ended when the list is shown
// and no cover is loading. Prints its times and the longest UI-thread gap.
void printGaps(const LoopWatchdog& watchdog);

void measureList(const QString& what, DocumentListPage*& page, const std::function<void()>& start,
                 const SandboxClient& shop) {
    shop.clearJournal();
    LoopWatchdog watchdog;
    QElapsedTimer clock;
    watchdog.start();
    clock.start();
    start();
    if (!BenchSupport::runUntil([&] { return page && !page->_isLoading; }, 600000))
        throw std::runtime_error("the list did not load");
    const double listed = clock.nsecsElapsed() / 1e6;
    if (!BenchSupport::runUntil([&] { return page->tiles().size() == page->_documents.size(); }, 600000))
        throw std::runtime_error("the tiles were not all made");
    const double tiled = clock.nsecsElapsed() / 1e6;
    if (!BenchSupport::runUntil([&] { return coversSettled(page); }, 600000))
        throw std::runtime_error("the covers did not settle");
    const double covered = clock.nsecsElapsed() / 1e6;
    watchdog.stop();
    const BenchSupport::Gap gap = watchdog.longest();
    print(QStringLiteral(
              "  %1: list shown %2 ms, every tile %3 ms, every cover shown %4 ms (%5 of %6 loaded, %7 "
              "cover requests to the shop)")
              .arg(what)
              .arg(listed, 0, 'f', 0)
              .arg(tiled, 0, 'f', 0)
              .arg(covered, 0, 'f', 0)
              .arg(loadedCovers(page))
              .arg(page->tiles().size())
              .arg(shop.journalFor("/covers/").size()));
    printGaps(watchdog);
}

// The longest UI-thread gap (what the thread did in it) and the spread of all of them.
void printGaps(const LoopWatchdog& watchdog) {
    const BenchSupport::Gap gap = watchdog.longest();
    std::vector<double> all;
    all.reserve(watchdog.gaps().size());
    for (const BenchSupport::Gap& each : watchdog.gaps())
        all.push_back(each.ms);
    print(
        QStringLiteral("    longest UI-thread gap %1 ms (target at most 50 ms: %2; running %3, waiting for a "
                       "core %4, blocked %5 ms); median gap %6 ms, 99th percentile %7 ms over %8 turns")
            .arg(gap.ms, 0, 'f', 1)
            .arg(gap.ms <= BenchSupport::uiTargetMs ? "met" : "NOT MET")
            .arg(gap.runningMs, 0, 'f', 1)
            .arg(gap.waitingForCoreMs, 0, 'f', 1)
            .arg(gap.blockedMs(), 0, 'f', 1)
            .arg(BenchSupport::percentile(all, 0.5), 0, 'f', 1)
            .arg(BenchSupport::percentile(all, 0.99), 0, 'f', 1)
            .arg(all.size()));
    if (!gap.stacks.empty())
        BenchSupport::printStacks(gap);
}

// Leaving the screen as the navigator does: hidden, out of the window, deleted
// later; ended when the screen and every tile are gone.
void measureLeaving(DocumentListPage* page) {
    const qsizetype tiles = page->tiles().size();
    QPointer<DocumentListPage> alive(page);
    LoopWatchdog watchdog;
    QElapsedTimer clock;
    watchdog.start();
    clock.start();
    page->hide();
    page->deleteLater();
    if (!BenchSupport::runUntil([&] { return !alive; }, 600000))
        throw std::runtime_error("the list screen was not deleted");
    const double gone = clock.nsecsElapsed() / 1e6;
    // A turn more: what the deletion left for the loop counts too.
    BenchSupport::runFor(50);
    watchdog.stop();
    print(
        QStringLiteral("  leaving the list (%1 tiles, deleted later as the navigator does): gone after %2 ms")
            .arg(tiles)
            .arg(gone, 0, 'f', 0));
    printGaps(watchdog);
}

void benchListScreen(const SandboxClient& shop, int count) {
    // Every run starts with an empty cover cache.
    QDir(buildFilePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), "covers"))
        .removeRecursively();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    print(QStringLiteral("list screen with %1 documents and %1 distinct covers from the sandbox (1200 x 800, "
                         "offscreen):")
              .arg(count));
    listCatalogue(shop, count, QString());
    DocumentListPage* page = nullptr;
    measureList(
        QStringLiteral("first load, empty cover cache"), page,
        [&] {
            page = new DocumentListPage;
            page->resize(1200, 800);
            page->show();
        },
        shop);
    measureList(
        QStringLiteral("refresh, covers without freshness headers"), page,
        [&] { page->refreshButton()->click(); }, shop);
    listCatalogue(shop, count, QStringLiteral("validator=etag"));
    measureList(
        QStringLiteral("load of the same list, covers with an ETag (new addresses)"), page,
        [&] { page->refreshButton()->click(); }, shop);
    measureList(
        QStringLiteral("refresh, every ETag cover revalidated (304)"), page,
        [&] { page->refreshButton()->click(); }, shop);
    shop.changeGeneratedCovers();
    measureList(
        QStringLiteral("refresh, every ETag cover changed on the shop"), page,
        [&] { page->refreshButton()->click(); }, shop);
    measureLeaving(page);
    shop.clearFaults();
}

void benchListLoad(int documents, int files) {
    QTemporaryDir scratch;
    const QString folder = scratch.path() + "/tavrel_docs";
    QDir().mkpath(folder);
    QList<Document> list;
    for (int i = 0; i < documents; ++i) {
        Document document;
        document.id = QStringLiteral("doc-%1").arg(i);
        document.title = QStringLiteral("Title %1").arg((i * 7919) % documents);
        document.updated_at = QStringLiteral("2024-01-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        list << document;
    }
    // A quarter current, a quarter older versions only, the rest other files.
    int written = 0;
    const auto touch = [&](const QString& name) {
        QFile file(folder + "/" + name);
        if (file.open(QIODevice::WriteOnly))
            ++written;
    };
    for (int i = 0; i < documents && written < files; i += 2)
        touch(DocumentFiles::expectedFileName(list[i]));
    for (int i = 1; i < documents && written < files; i += 2)
        touch(list[i].id + "-00000000.pdf");
    for (int i = 0; written < files; ++i)
        touch(QStringLiteral("unrelated-file-%1.pdf").arg(i));

    QElapsedTimer timer;
    timer.start();
    QList<Document> sorted = list;
    DocumentList::sortByTitle(sorted);
    const DocumentList::Classification classification = DocumentList::classifyAll(folder, sorted);
    const double ms = timer.nsecsElapsed() / 1e6;
    print(QStringLiteral(
              "list load: %1 documents against a folder of %2 files: %3 ms (sort and classification; "
              "%4 current, %5 older only)")
              .arg(documents)
              .arg(written)
              .arg(ms, 0, 'f', 1)
              .arg(classification.current.size())
              .arg(classification.olderOnly.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    // Set up as the application is (fonts, palette, style sheet), so that the
    // list's widgets are polished and painted as they are there.
    AppInfo::initAssets();
    AppTheme::apply(app);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    CredentialStore::setServiceName(
        QStringLiteral("Tavrel Velquist bench %1").arg(QCoreApplication::applicationPid()));
    QString curl = QStringLiteral("curl");
    int rounds = 2;
    bool listOnly = false;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--list-only")
            listOnly = true;
        else if (arguments[i] == "--curl" && i + 1 < arguments.size())
            curl = arguments[++i];
        else if (arguments[i] == "--rounds" && i + 1 < arguments.size())
            rounds = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == "--stacks" && i + 1 < arguments.size())
            BenchSupport::setDefaultStackSampling(arguments[++i].toDouble());
    }
    try {
        benchListLoad(2000, 4000);
        const SandboxClient shop = SandboxClient::fromEnvironment().startInstance();
        qputenv("TAVREL_SERVICE_ORIGIN", shop.origin().toUtf8());
        if (const auto failure =
                await(SignIn::signIn(SandboxClient::benchEmail, SandboxClient::benchPassword)))
            throw std::runtime_error("sign-in refused: " + failure->toStdString());
        benchListScreen(shop, 2000);
        if (!listOnly)
            benchDownload(curl, rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "library_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
