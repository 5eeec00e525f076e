// The PDF engine against the qpdf command, on this machine:
//  1. the selected-pages document of 10 pages out of a generated 1,000-page
//     document of at least 100 MB, against `qpdf --empty --pages SRC A-B -- OUT`,
//     both as processes (time and peak memory of each);
//  2. the same on documents of real producers named with --document (ten
//     pages from the middle of each);
//  3. crop plus place of one page with heavy vector content, in process.
// Prints medians and, for every document, the ratios to qpdf and whether the
// targets hold: our wall time at most qpdf's, and the peak memory of our whole
// process at most qpdf's; for the generated document also our peak memory at
// most twice its size. The memory above each program's start-up (the program
// alone, reading no PDF: --version) is printed too. tavrel-pdf loads the same
// libraries as qpdf (QPDF linked in), so the whole peaks compare like with
// like; above start-up, qpdf's own start-up (its job tables) has already
// touched code that its work then uses, and a one-page document measures that.
#include "large_document.h"
#include "pdf/crop_and_place.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_output.h"
#include "pdf_fixture.h"
#include "utils/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using LargeDocument::pageCount;
constexpr int firstSelected = 495;
constexpr int lastSelected = 504;
constexpr int rounds = 7;

struct ProcessRun {
    double seconds = 0;
    double peakMegabytes = 0;
    bool ok = false;
};

// Runs a command and measures its wall time and peak resident memory. The
// memory comes from /usr/bin/time, which starts the command as a child of its
// own: a process spawned from this one would count this process's memory in
// its peak (Linux carries the parent's peak over exec).
ProcessRun measure(const QStringList& command, const QString& scratch) {
    const QString peakFile = scratch + QStringLiteral("/peak.txt");
    QStringList full{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"),
                     QStringLiteral("-o"), peakFile};
    full += command;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& part : full)
        storage.push_back(part.toLocal8Bit());
    for (QByteArray& part : storage)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Neither the written path nor the console lines belong among the figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ProcessRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = timer.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    QFile peak(peakFile);
    if (!peak.open(QIODevice::ReadOnly))
        return run;
    bool parsed = false;
    const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
    run.peakMegabytes = lines.last().trimmed().toDouble(&parsed) / 1024.0; // kilobytes
    run.ok = parsed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Our selected-pages command against qpdf's on the same pages, run in turns.
struct Comparison {
    double ourSeconds = 0, qpdfSeconds = 0; // medians
    double ourPeak = 0, qpdfPeak = 0;       // megabytes, highest of the rounds
    bool ok = false;
};

Comparison compareWithQpdf(const QString& tool, const QString& source, int from, int to, const QDir& dir,
                           int roundCount) {
    std::vector<double> ourTimes, qpdfTimes;
    Comparison result;
    for (int round = 0; round < roundCount; ++round) {
        const ProcessRun ours =
            measure({tool, QStringLiteral("pages"), source, QString::number(from), QString::number(to),
                     QStringLiteral("-o"), dir.filePath(QStringLiteral("ours.pdf"))},
                    dir.path());
        const ProcessRun theirs =
            measure({QStringLiteral("qpdf"), QStringLiteral("--empty"), QStringLiteral("--pages"), source,
                     QStringLiteral("%1-%2").arg(from).arg(to), QStringLiteral("--"),
                     dir.filePath(QStringLiteral("qpdf.pdf"))},
                    dir.path());
        if (!ours.ok || !theirs.ok) {
            std::fprintf(stderr, "bench: a run on %s failed (tavrel-pdf %s, qpdf %s)\n", qPrintable(source),
                         ours.ok ? "ok" : "failed", theirs.ok ? "ok" : "failed");
            return result;
        }
        ourTimes.push_back(ours.seconds);
        qpdfTimes.push_back(theirs.seconds);
        result.ourPeak = std::max(result.ourPeak, ours.peakMegabytes);
        result.qpdfPeak = std::max(result.qpdfPeak, theirs.peakMegabytes);
    }
    result.ourSeconds = median(ourTimes);
    result.qpdfSeconds = median(qpdfTimes);
    result.ok = true;
    return result;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// Our wall time at most qpdf's; our whole peak memory at most qpdf's.
constexpr double timeTarget = 1.0, memoryTarget = 1.0;

// What each program costs before it reads any PDF: the floor of every ratio.
struct StartUp {
    double ourSeconds = 0, qpdfSeconds = 0;
    double ourPeak = 0, qpdfPeak = 0; // megabytes, highest of the rounds
};

StartUp measureStartUp(const QString& tool, const QDir& dir) {
    std::vector<double> ourTimes, qpdfTimes;
    StartUp result;
    for (int round = 0; round < rounds; ++round) {
        const ProcessRun ours = measure({tool, QStringLiteral("--version")}, dir.path());
        const ProcessRun theirs = measure({QStringLiteral("qpdf"), QStringLiteral("--version")}, dir.path());
        ourTimes.push_back(ours.seconds);
        qpdfTimes.push_back(theirs.seconds);
        result.ourPeak = std::max(result.ourPeak, ours.peakMegabytes);
        result.qpdfPeak = std::max(result.qpdfPeak, theirs.peakMegabytes);
    }
    result.ourSeconds = median(ourTimes);
    result.qpdfSeconds = median(qpdfTimes);
    return result;
}

// Prints the comparison's two lines; returns whether both targets hold.
bool printComparison(const Comparison& c, const StartUp& startUp) {
    const double timeRatio = c.ourSeconds / c.qpdfSeconds;
    const double ourAbove = std::max(0.0, c.ourPeak - startUp.ourPeak);
    const double qpdfAbove = std::max(0.0, c.qpdfPeak - startUp.qpdfPeak);
    // Within a page of memory counts as equal: below that the peaks are noise.
    const bool memoryMet = c.ourPeak <= memoryTarget * c.qpdfPeak + 0.004;
    const bool timeMet = timeRatio <= timeTarget;
    std::printf("    time   %.3f s vs %.3f s: ratio %.2f (target <= %.1f) %s\n", c.ourSeconds, c.qpdfSeconds,
                timeRatio, timeTarget, verdict(timeMet));
    std::printf("    peak memory %.1f MB vs %.1f MB: ratio %.2f (target <= %.1f) %s; above start-up %.1f MB "
                "vs %.1f MB\n",
                c.ourPeak, c.qpdfPeak, c.ourPeak / c.qpdfPeak, memoryTarget, verdict(memoryMet), ourAbove,
                qpdfAbove);
    return timeMet && memoryMet;
}

// Documents made by real producers (TeX engines, office suites, Ghostscript,
// cairo, ...): ten pages from the middle of each, against qpdf.
bool benchRealDocuments(const QString& tool, const QStringList& documents, const QDir& dir,
                        const StartUp& startUp, bool& allMet) {
    std::printf("Real-world documents: 10 pages (or all when fewer) from the middle, tavrel-pdf pages "
                "against qpdf --empty --pages (median time of %d runs each, highest peak memory):\n",
                rounds);
    for (const QString& document : documents) {
        int pages = 0;
        QString producer = QStringLiteral("unknown producer");
        try {
            OpenedPdf pdf = OpenedPdf::readFile(document);
            pages = pdf.pageCount();
            QPDFObjectHandle info = pdf.qpdf().getTrailer().getKey("/Info");
            if (info.isDictionary() && info.getKey("/Producer").isString())
                producer = QString::fromStdString(info.getKey("/Producer").getUTF8Value()).simplified();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench: cannot open %s: %s\n", qPrintable(document), e.what());
            return false;
        }
        const int from = std::max(1, pages / 2 - 4);
        const int to = std::min(pages, from + 9);
        const Comparison c = compareWithQpdf(tool, document, from, to, dir, rounds);
        if (!c.ok)
            return false;
        std::printf("  %s (%s, %d pages, %.1f MB), pages %d-%d:\n",
                    qPrintable(QFileInfo(document).fileName()), qPrintable(producer), pages,
                    QFileInfo(document).size() / (1024.0 * 1024.0), from, to);
        allMet = printComparison(c, startUp) && allMet;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come
    AppInfo::initAssets();
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--generate")) {
        LargeDocument::write(arguments[2]);
        return 0;
    }
    const qsizetype toolIndex = arguments.indexOf(QStringLiteral("--tool"));
    if (toolIndex < 0 || toolIndex + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: pdf_bench --tool PATH_TO_TAVREL_PDF [--document PDF]... [--keep]\n");
        return 2;
    }
    const QString tool = arguments[toolIndex + 1];
    QTemporaryDir dir;
    if (const qsizetype keep = arguments.indexOf(QStringLiteral("--keep")); keep >= 0)
        dir.setAutoRemove(false), std::printf("Files kept in %s\n", qPrintable(dir.path()));

    // 1. Ten pages out of a thousand.
    const QString source = dir.filePath(QStringLiteral("large.pdf"));
    QElapsedTimer timer;
    timer.start();
    // In a process of its own, so that this process stays small.
    if (!measure({app.applicationFilePath(), QStringLiteral("--generate"), source}, dir.path()).ok) {
        std::fprintf(stderr, "bench: cannot generate the source document\n");
        return 1;
    }
    const double sourceMegabytes = QFileInfo(source).size() / (1024.0 * 1024.0);
    std::printf("Source: %d pages, %.1f MB, generated in %.1f s\n", pageCount, sourceMegabytes,
                timer.nsecsElapsed() / 1e9);

    const StartUp startUp = measureStartUp(tool, QDir(dir.path()));
    std::printf("Start-up alone (median of %d): tavrel-pdf --version %.3f s, %.1f MB; qpdf --version %.3f s, "
                "%.1f MB\n",
                rounds, startUp.ourSeconds, startUp.ourPeak, startUp.qpdfSeconds, startUp.qpdfPeak);

    const Comparison generated =
        compareWithQpdf(tool, source, firstSelected, lastSelected, QDir(dir.path()), rounds);
    if (!generated.ok)
        return 1;
    std::printf("Selected pages %d-%d of the generated document (median of %d, whole process):\n",
                firstSelected, lastSelected, rounds);
    bool allMet = printComparison(generated, startUp);
    const bool sizeMet = generated.ourPeak <= 2 * sourceMegabytes;
    allMet = allMet && sizeMet;
    std::printf("    peak memory %.2f x the source (target <= 2): %s\n", generated.ourPeak / sourceMegabytes,
                verdict(sizeMet));
    std::printf("    output: ours %.1f KB, qpdf %.1f KB\n",
                QFileInfo(dir.filePath(QStringLiteral("ours.pdf"))).size() / 1024.0,
                QFileInfo(dir.filePath(QStringLiteral("qpdf.pdf"))).size() / 1024.0);

    // 2. Documents of real producers, given with --document.
    QStringList documents;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--document"))
            documents << arguments[i + 1];
    if (!documents.isEmpty() && !benchRealDocuments(tool, documents, QDir(dir.path()), startUp, allMet))
        return 1;
    std::printf("Every document within the targets: %s\n", allMet ? "yes" : "NO");

    // 3. Crop and place one page of heavy vector content.
    constexpr int strokes = 200000;
    const QByteArray heavy = PdfFixture::makeHeavyPage(612, 792, strokes);
    const QString heavyPath = dir.filePath(QStringLiteral("heavy.pdf"));
    PdfFixture::writeFile(heavyPath, heavy);
    std::vector<double> cropTimes, placeTimes;
    for (int round = 0; round < rounds; ++round) {
        timer.restart();
        const QString cropped = PdfEngine::createCroppedPdf(heavyPath, false, 8.0, 10.0, dir.path());
        cropTimes.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        PdfEngine::placeOnPaper(cropped, 612, 792, false, dir.path());
        placeTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("Crop and place, one page of %d strokes (%.1f MB) (median of %d):\n", strokes,
                heavy.size() / (1024.0 * 1024.0), rounds);
    std::printf("  createCroppedPdf %.1f ms, placeOnPaper %.1f ms, together %.1f ms\n", median(cropTimes),
                median(placeTimes), median(cropTimes) + median(placeTimes));
    return 0;
}
