// Figures of the document library: a 300 MB download from the sandbox shop
// against curl fetching the same kind of address, with the process's peak
// memory during the download; and a list load of 2,000 documents against a
// folder of 4,000 files. Run through tests/services/with-services (bench/run-all).
#include "await.h"
#include "library/document_download.h"
#include "library/document_files.h"
#include "library/document_list.h"
#include "library/path_utils.h"
#include "sandbox_client.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/sign_in.h"
#include "utils/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

using TestSupport::await;

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

// Resident set and its peak, in bytes, from /proc/self/status.
qint64 statusValue(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Lets the kernel count the peak resident set afresh from now on.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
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
        const bool peakReset = resetPeak();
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
    QCoreApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    CredentialStore::setServiceName(
        QStringLiteral("Tavrel Velquist bench %1").arg(QCoreApplication::applicationPid()));
    QString curl = QStringLiteral("curl");
    int rounds = 2;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--curl")
            curl = arguments[i + 1];
        else if (arguments[i] == "--rounds")
            rounds = std::max(1, arguments[i + 1].toInt());
    }
    try {
        benchListLoad(2000, 4000);
        const SandboxClient shop = SandboxClient::fromEnvironment().startInstance();
        qputenv("TAVREL_SERVICE_ORIGIN", shop.origin().toUtf8());
        if (const auto failure =
                await(SignIn::signIn(SandboxClient::benchEmail, SandboxClient::benchPassword)))
            throw std::runtime_error("sign-in refused: " + failure->toStdString());
        benchDownload(curl, rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "library_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
