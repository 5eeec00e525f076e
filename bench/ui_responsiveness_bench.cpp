// How long the window's event loop goes without a turn while the application
// works: a 1 ms timer on the UI thread records the gaps between its turns
// during (a) a 300 MB download from the sandbox shop, (b) a 10-page selection
// from a 1,000-page document of about 100 MB on a worker thread, (c) a print
// job to the private CUPS server and (d) the viewer scrolled from the first
// page to the last, (f) the pattern of an A0 plan dragged across under the
// projector window on the map. Target: no gap above 50 ms. Run through
// tests/services/with-services (bench/run-all); what needs a service that is
// not running is printed as "not measured".
//   ui_responsiveness_bench [--rounds N] [--only SCENARIOS, e.g. "ad"] [--gaps MS] [--stacks MS]
//                           [--plan-source PDF]
// (--plan-source: the real document whose pages (f) places 4 x 4 on an A0 page.)
// (--gaps lists every gap of at least MS milliseconds with what the UI thread did in it;
// --stacks samples the UI thread's stack while the loop is held longer than MS,
// printed with the listed gaps and the worst of each step of (e).)
#include "a0_plan.h"
#include "await.h"
#include "bench_support.h"
#include "components/app_theme.h"
#include "display/projector_state.h"
#include "large_document.h"
#include "library/document_download.h"
#include "library/path_utils.h"
#include "pdf/selected_pages.h"
#include "print_server_bench.h"
#include "projector/projector_map.h"
#include "projector/projector_panel.h"
#include "projector/projector_window.h"
#include "sandbox_client.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/sign_in.h"
#include "text_pdf_fixture.h"
#include "utils/app_info.h"
#include "viewer/pdf_preview_page.h"
#include "viewer/preview_page_file.h"
#include "viewer/viewer_pdf_view.h"

#include "printing/page_range_print.h"
#include "printing/printer_utils.h"
#include "printing/single_page_print.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using TestSupport::await;

namespace {

constexpr double targetMs = BenchSupport::uiTargetMs;

using BenchSupport::Gap;
using BenchSupport::LoopWatchdog;
using BenchSupport::percentile;

// Times every event delivered on the UI thread, so that a long gap can be
// traced to the object and event that held the loop.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct SlowEvent {
        double ms;
        double cpuMs; // of this thread: the rest went to waiting (disk, or other processes on the cores)
        int depth;
        QByteArray receiver;
        int type;
    };
    std::vector<SlowEvent> slowEvents;

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) // the workers' events hold no turn of this loop
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (ms > targetMs)
            slowEvents.push_back({ms, threadCpuMs() - cpuBefore, m_depth, name, type});
        return handled;
    }

private:
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    int m_depth = 0;
};

TimedApplication* timedApp() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

struct Round {
    Gap longest;
    double p99Ms = 0;
    size_t turns = 0;
    size_t gapsOverTarget = 0;
    double seconds = 0;
    Gap total; // the whole round
    std::vector<TimedApplication::SlowEvent> slowEvents;
};

// Gaps at least this long are listed one by one (--gaps MS); 0 lists none.
double listedGapMs = 0;

// Runs `work` (which returns once its job is done, spinning the event loop
// meanwhile) under the watchdog.
Round watch(const std::function<void()>& work) {
    LoopWatchdog watchdog;
    QElapsedTimer clock;
    clock.start();
    timedApp()->slowEvents.clear();
    watchdog.start();
    work();
    watchdog.stop();
    const std::vector<Gap>& gaps = watchdog.gaps();
    Round round;
    std::vector<double> lengths;
    for (const Gap& gap : gaps) {
        lengths.push_back(gap.ms);
        round.total.ms += gap.ms;
        round.total.runningMs += gap.runningMs;
        round.total.waitingForCoreMs += gap.waitingForCoreMs;
        if (gap.ms > round.longest.ms)
            round.longest = gap;
        if (gap.ms > targetMs)
            ++round.gapsOverTarget;
        if (listedGapMs > 0 && gap.ms >= listedGapMs) {
            std::printf("    gap of %.1f ms ending %.3f s in: running %.1f, waiting for a core %.1f, blocked "
                        "%.1f ms\n",
                        gap.ms, gap.endsAtMs / 1e3, gap.runningMs, gap.waitingForCoreMs, gap.blockedMs());
            BenchSupport::printStacks(gap);
        }
    }
    round.p99Ms = percentile(lengths, 0.99);
    round.turns = gaps.size();
    round.seconds = clock.nsecsElapsed() / 1e9;
    round.slowEvents = timedApp()->slowEvents;
    return round;
}

using BenchSupport::runUntil;

void heading(const char* label) {
    std::printf("%s\n", label);
    std::fflush(stdout);
}

// One line per scenario for the summary at the end.
struct Summary {
    std::string label;
    double minMs = 0, medianMs = 0;
    bool met = false;
};
std::vector<Summary> summaries;

void printFigure(const std::vector<Round>& rounds, const char* label = nullptr) {
    if (rounds.empty())
        return;
    std::vector<double> longest, p99;
    for (size_t i = 0; i < rounds.size(); ++i) {
        const Round& r = rounds[i];
        std::printf(
            "  round %zu: longest gap %6.1f ms (running %.1f, waiting for a core %.1f, blocked %.1f), "
            "99th pct %5.1f ms, %zu gaps over %.0f ms in %zu turns, %.1f s of work\n",
            i + 1, r.longest.ms, r.longest.runningMs, r.longest.waitingForCoreMs, r.longest.blockedMs(),
            r.p99Ms, r.gapsOverTarget, targetMs, r.turns, r.seconds);
        const double whole = std::max(r.total.ms, 1e-9);
        std::printf("           UI thread over the round: running %.0f%%, waiting for a core %.0f%%, idle or "
                    "blocked %.0f%%\n",
                    100 * r.total.runningMs / whole, 100 * r.total.waitingForCoreMs / whole,
                    100 * r.total.blockedMs() / whole);
        longest.push_back(r.longest.ms);
        p99.push_back(r.p99Ms);
    }
    const double median = percentile(longest, 0.5);
    const bool met = median <= targetMs;
    std::printf("  => longest gap min %.1f ms, median %.1f ms (target: at most %.0f ms): %s\n",
                percentile(longest, 0.0), median, targetMs, met ? "met" : "NOT MET");
    if (label)
        summaries.push_back({label, percentile(longest, 0.0), median, met});
    // What held the loop in the worst round, outermost deliveries first.
    const Round& worst = *std::max_element(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) {
        return a.longest.ms < b.longest.ms;
    });
    std::vector<TimedApplication::SlowEvent> slow = worst.slowEvents;
    std::stable_sort(slow.begin(), slow.end(),
                     [](const auto& a, const auto& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < slow.size() && i < 8; ++i)
        std::printf("    event over %.0f ms in the worst round: %.1f ms (%.1f ms of it on the CPU), %s, "
                    "event type %d, nesting %d\n",
                    targetMs, slow[i].ms, slow[i].cpuMs, slow[i].receiver.constData(), slow[i].type,
                    slow[i].depth);
    if (!worst.longest.stacks.empty()) {
        std::printf("    where the UI thread was in the longest gap of the worst round:\n");
        BenchSupport::printStacks(worst.longest);
    }
    std::fflush(stdout);
}

void notMeasured(const char* why) {
    std::printf("  not measured: %s\n", why);
    std::fflush(stdout);
}

// (a) The real download code fetching "large-catalogue" of the bench account.
std::vector<Round> benchDownload(int rounds) {
    const SandboxClient shop = SandboxClient::fromEnvironment().startInstance();
    qputenv("TAVREL_SERVICE_ORIGIN", shop.origin().toUtf8());
    if (const auto failure = await(SignIn::signIn(SandboxClient::benchEmail, SandboxClient::benchPassword)))
        throw std::runtime_error("sign-in refused: " + failure->toStdString());
    std::optional<Document> found;
    for (const Document& document : await(ApiService::getDocuments()))
        if (document.id == QLatin1String("large-catalogue"))
            found = document;
    if (!found)
        throw std::runtime_error("the shop does not list large-catalogue");
    const QString folder = appDocumentsDirectory();
    QString path;
    // A window that shows the progress, as the list's tile does: its painting runs meanwhile.
    QProgressBar bar;
    bar.resize(1280, 800);
    bar.show();
    const auto download = [&] {
        auto observer = std::make_shared<DocumentDownload::Observer>();
        observer->progress = [&bar](qint64 received, qint64 total) {
            bar.setRange(0, 1000);
            bar.setValue(total > 0 ? static_cast<int>(received * 1000 / total) : 0);
        };
        path = await(DocumentDownload::run(*found, observer));
    };
    // The shop makes the document on its first download: not part of any figure.
    download();
    std::printf(
        "  document of %.1f MiB; each round updates it: the download replaces an older version file\n",
        QFileInfo(path).size() / (1024.0 * 1024.0));
    if (QFileInfo(path).size() < 100 * 1024 * 1024)
        throw std::runtime_error("the download is smaller than expected");
    std::vector<Round> result;
    for (int round = 0; round < rounds; ++round) {
        const QString older = folder + "/" + found->id + "-00000000.pdf";
        if (!QFile::rename(path, older))
            throw std::runtime_error("cannot set an older version in place");
        result.push_back(watch(download));
        if (QFile::exists(older))
            throw std::runtime_error("the older version was left in place");
    }
    QDir(folder).removeRecursively();
    return result;
}

// (b) The selected-pages document of pages 495 to 504, through the page-range
// print screen's state: the page count read, then the range generated, both
// on workers.
std::vector<Round> benchSelection(int rounds, const QTemporaryDir& scratch) {
    const QString source = scratch.filePath(QStringLiteral("large.pdf"));
    LargeDocument::write(source);
    const QString output = scratch.filePath(QStringLiteral("selections"));
    QDir().mkpath(output);
    std::vector<Round> result;
    for (int round = 0; round < rounds; ++round) {
        // Deletes itself after close() once its work has ended.
        auto* state = new PageRangePrint(source, QStringLiteral("bench"), 495, output);
        result.push_back(watch([&] {
            await(state->loadDocumentPageCount());
            if (state->docPageCount() != 1000)
                throw std::runtime_error("the page count was not read");
            if (!state->changeToText(QStringLiteral("504")))
                throw std::runtime_error("the range was refused");
            if (!runUntil([state] { return !state->isGeneratingPreview(); }, 120000) ||
                state->generatedRange() != PageRange{495, 504} ||
                !QFileInfo(state->tempSelectedPagesFile()).isFile())
                throw std::runtime_error("no selection was written");
        }));
        state->close();
    }
    QFile::remove(source);
    return result;
}

// (c) Page 12 of a 300-page document printed as the single-page print screen
// does it: an 8 by 6 inch area on Letter, portrait, cut, placed and submitted.
std::vector<Round> benchPrint(int rounds, const QTemporaryDir& scratch) {
    PrinterList printers = PrinterUtils::getPrinters();
    if (printers.isEmpty())
        throw std::runtime_error("the CUPS server has no printer");
    QString printer = printers.first().name;
    for (const Printer& candidate : printers)
        if (candidate.name == QLatin1String("LaserJet_4250"))
            printer = candidate.name;
    const QString source = scratch.filePath(QStringLiteral("print-source.pdf"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(TextPdfFixture::makeNumberedPdf(300)) < 0)
        throw std::runtime_error("cannot write the document to print");
    file.close();
    OpenedPdf opened = OpenedPdf::readFile(source);
    const QString pageFile = PreviewPageFile::write(opened, 11);
    const QString output = scratch.filePath(QStringLiteral("print-output"));
    QDir().mkpath(output);
    std::vector<Round> result;
    for (int round = 0; round < rounds; ++round) {
        SinglePagePrintJob job;
        job.pdfFile = pageFile;
        job.pageIndex = 0;
        job.documentId = QStringLiteral("bench");
        job.printer = printer;
        job.paperSize = QStringLiteral("Letter");
        job.paperWidth = 8.5;
        job.paperHeight = 11;
        job.selectionWidth = 8.0;
        job.selectionHeight = 6.0;
        job.outputFolder = output;
        result.push_back(watch([&] {
            if (await(SinglePagePrint::run(job, false)).jobId <= 0)
                throw std::runtime_error("the server gave no job id");
        }));
    }
    return result;
}

// (d) The viewer screen opened on a 300-page document, then scrolled from the
// first page to the last by one wheel step (120 px) every 4 ms.
std::vector<Round> benchScroll(int rounds, const QTemporaryDir& scratch, std::vector<Round>& opening) {
    constexpr int pages = 300;
    const QString path = scratch.filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(TextPdfFixture::makeNumberedPdf(pages)) < 0)
        throw std::runtime_error("cannot write the 300-page document");
    file.close();
    std::vector<Round> result;
    for (int round = 0; round < rounds; ++round) {
        std::optional<PdfPreviewPage> page;
        opening.push_back(watch([&] {
            page.emplace(RouteArguments{{QStringLiteral("documentPath"), path},
                                        {QStringLiteral("documentId"), QStringLiteral("bench")}});
            page->resize(1280, 800);
            page->show();
            if (!runUntil([&page] { return page->state()->_isDocumentLoaded && !page->state()->_isLoading; },
                          30000))
                throw std::runtime_error("the viewer did not load the document");
        }));
        QScrollBar* bar = page->pdfView()->verticalScrollBar();
        int lastPage = 0;
        result.push_back(watch([&] {
            QTimer wheel;
            QEventLoop loop;
            QObject::connect(&wheel, &QTimer::timeout, [&] {
                if (bar->value() >= bar->maximum()) {
                    loop.quit();
                    return;
                }
                bar->setValue(bar->value() + 120);
            });
            wheel.start(4);
            loop.exec();
            runUntil([] { return false; }, 100); // the last paints
            lastPage = page->state()->_currentPage;
        }));
        if (lastPage != pages)
            throw std::runtime_error("the scroll ended on page " + std::to_string(lastPage));
    }
    return result;
}

// (f) The viewer on an A0 plan, "Project…" pressed, the projector window at
// 1920 x 1080 with a keystoned calibration (about 60 px an inch, as a ceiling
// projector over a cutting table gives), then the pattern dragged on the map
// from the page's top to its bottom and back, one mouse move every 4 ms.
std::vector<Round> benchProjectorDrag(int rounds, const QTemporaryDir& scratch, const QString& planSource) {
    const QString path = scratch.filePath(QStringLiteral("a0-plan.pdf"));
    A0Plan::write(planSource, path);
    std::vector<Round> result;
    for (int round = 0; round < rounds; ++round) {
        std::optional<PdfPreviewPage> page;
        page.emplace(RouteArguments{{QStringLiteral("documentPath"), path},
                                    {QStringLiteral("documentId"), QStringLiteral("bench")}});
        page->resize(1280, 800);
        page->show();
        if (!runUntil([&page] { return page->state()->_isDocumentLoaded && !page->state()->_isLoading; },
                      30000))
            throw std::runtime_error("the viewer did not load the plan");
        page->openProjector();
        ProjectorPanel* panel = page->projectorPanel();
        if (!panel)
            throw std::runtime_error("the projector did not open");
        ProjectorWindow* window = panel->projectorWindow();
        window->showNormal();
        window->setGeometry(0, 0, 1920, 1080);
        ProjectorState* state = panel->state();
        // A 36 x 24 in mat seen by a projector tilted over it: the far side narrower.
        const TableRectangle mat{36, 24, LengthUnit::Inches};
        const std::optional<ProjectorCalibration> calibration = ProjectorCalibration::fromCorners(
            mat, {QPointF(180, 70), QPointF(1740, 70), QPointF(1840, 1030), QPointF(80, 1030)},
            QSizeF(1920, 1080));
        if (!calibration)
            throw std::runtime_error("the bench's calibration is degenerate");
        const ScreenIdentity projector{QStringLiteral("BENCH"), {}, {}, {}, QSize(1920, 1080)};
        ProjectorCalibrationStore::save(projector, *calibration);
        state->chooseScreen(projector, QSizeF(1920, 1080));
        state->setLineThickening(2);
        state->setInverted(true);
        if (!runUntil([window] { return window->isComplete(); }, 30000))
            throw std::runtime_error("the projector window did not draw the plan");
        ProjectorMap* map = panel->map();
        const std::optional<QTransform> toMap = map->tableToMap();
        if (!toMap)
            throw std::runtime_error("the map has no frame");
        // The page's height on the map, there and back.
        const double pageHeight = state->pageSize().height(); // inches
        const double travel = pageHeight * toMap->m22();
        // Upward: the pattern goes up under the projection, its lower parts come into view.
        const QPointF from(map->width() / 2.0, map->height() / 2.0 + travel / 2);
        auto mouse = [map](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, map->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(map, &event);
        };
        const QPointF startOffset = state->offset();
        double farthest = 0; // inches the pattern went from where it started
        result.push_back(watch([&] {
            constexpr int steps = 500;
            mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            for (int i = 1; i <= steps; ++i) {
                const double t = i <= steps / 2 ? 2.0 * i / steps : 2.0 - 2.0 * i / steps;
                mouse(QEvent::MouseMove, from - QPointF(0, travel * t), Qt::NoButton, Qt::LeftButton);
                BenchSupport::runFor(4);
                farthest = std::max(farthest, std::abs(state->offset().y() - startOffset.y()));
            }
            mouse(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
            runUntil([] { return false; }, 100); // the last paints
        }));
        // Most of the page's height (the drag's ends are the map's edges), and back where it began.
        if (farthest < 0.85 * pageHeight || state->offset() != startOffset)
            throw std::runtime_error("the drag took the pattern " + std::to_string(farthest) +
                                     " in, not across the page and back");
        ProjectorCalibrationStore::remove(projector);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    AppInfo::setUpApplicationIdentity();
    // Set up as the application is, so that the windows paint as they do there.
    AppInfo::initAssets();
    AppTheme::apply(app);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    CredentialStore::setServiceName(
        QStringLiteral("Tavrel Velquist bench %1").arg(QCoreApplication::applicationPid()));
    int rounds = 3;
    QString scenarios = QStringLiteral("abcdef");
    QString planSource = QStringLiteral("/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf");
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--rounds"))
            rounds = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--only"))
            scenarios = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--gaps"))
            listedGapMs = arguments[i + 1].toDouble();
        else if (arguments[i] == QLatin1String("--plan-source"))
            planSource = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--stacks"))
            BenchSupport::setDefaultStackSampling(arguments[i + 1].toDouble());
    }

    QTemporaryDir scratch;
    std::printf("UI responsiveness: the longest time the event loop goes without a turn (1 ms watchdog "
                "timer on the UI thread), %d rounds each\n",
                rounds);
    try {
        if (!isPrintServerChild()) {
            // The watchdog's own cost and resolution: the same loops with nothing to do.
            heading("    the watchdog alone, 1 s of an idle loop (QEventLoop::exec):");
            std::vector<Round> idle;
            idle.push_back(watch([] {
                QEventLoop loop;
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
                loop.exec();
            }));
            printFigure(idle);
            heading("    the watchdog alone, 1 s of an idle loop (processEvents until a condition holds):");
            idle.clear();
            idle.push_back(watch([] { runUntil([] { return false; }, 1000); }));
            printFigure(idle);
        }
        if (scenarios.contains(QLatin1Char('a'))) {
            heading("(a) 300 MB download from the sandbox shop");
            if (qEnvironmentVariableIsEmpty("TAVREL_SANDBOX_ORIGIN"))
                notMeasured("the sandbox shop is not running (run through tests/services/with-services)");
            else
                printFigure(benchDownload(rounds), "(a) 300 MB download");
        }

        if (scenarios.contains(QLatin1Char('b'))) {
            heading(
                "(b) 10-page selection from a 1,000-page document of about 100 MB, as the page-range screen "
                "makes it");
            printFigure(benchSelection(rounds, scratch), "(b) 10 of 1,000 pages selected");
        }

        if (scenarios.contains(QLatin1Char('c'))) {
            heading("(c) print job submitted to the private CUPS server (page 12, 8 by 6 in on Letter)");
            if (qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
                notMeasured(
                    "the private CUPS server is not running (run through tests/services/with-services)");
            } else {
                printFigure(benchPrint(rounds, scratch), "(c) print job submitted");
                heading("    the printer list as the command line asks it (PrinterUtils::getPrinters, "
                        "bounded), for "
                        "reference:");
                std::vector<Round> listing;
                for (int round = 0; round < rounds; ++round)
                    listing.push_back(watch([] { PrinterUtils::getPrinters(); }));
                printFigure(listing);
            }
        }

        if (scenarios.contains(QLatin1Char('d'))) {
            heading("(d) viewer scrolled from the first to the last of 300 pages");
            std::vector<Round> opening;
            printFigure(benchScroll(rounds, scratch, opening), "(d) 300 pages scrolled");
            heading("    the viewer opening the same document, for reference:");
            printFigure(opening);
        }
        if (scenarios.contains(QLatin1Char('e'))) {
            heading(
                "(e) print screens against print servers that do not answer (target: every gap under 50 ms)");
            benchPrintServers(rounds);
        }
        if (scenarios.contains(QLatin1Char('f'))) {
            heading("(f) the pattern of an A0 plan dragged across under the projector window (1920 x 1080, "
                    "keystoned, inverted, thickened)");
            if (!QFileInfo(planSource).isFile())
                notMeasured("the plan's source document is not installed (--plan-source PDF)");
            else
                printFigure(benchProjectorDrag(rounds, scratch, planSource), "(f) A0 pattern dragged");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ui_responsiveness_bench: %s\n", error.what());
        return 1;
    }
    if (!summaries.empty()) {
        std::printf("\nSummary: longest gap of the event loop over %d rounds (target: at most %.0f ms)\n",
                    rounds, targetMs);
        std::printf("  %-34s %9s %9s  %s\n", "scenario", "min", "median", "target");
        for (const Summary& line : summaries)
            std::printf("  %-34s %6.1f ms %6.1f ms  %s\n", line.label.c_str(), line.minMs, line.medianMs,
                        line.met ? "met" : "NOT MET");
        std::fflush(stdout);
    }
    return 0;
}
