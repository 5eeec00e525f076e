// The longest gap of the UI thread's event loop while the print screens open,
// the printer and the paper change and Calibrate is pressed, with CUPS_SERVER
// pointing at a print server that does not answer (see print_server_bench.h).
#include "print_server_bench.h"

#include "bench_support.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h"
#include "printing/page_range_print.h"
#include "printing/print_preview_multiple_page.h"
#include "printing/print_preview_page.h"
#include "printing/printer_utils.h"
#include "text_pdf_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* childVariable = "TAVREL_BENCH_PRINT_SERVER";

// Accepts every connection and never answers.
const char* silentServer = R"(
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(64)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
)";

// A listening socket whose accept queue is full and never emptied: the
// kernel drops every further SYN, as a firewall's DROP rule does (no
// iptables in this sandbox).
const char* droppingServer = R"(
import socket, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(0)
port = s.getsockname()[1]
filler = socket.create_connection(('127.0.0.1', port))
print(port, flush=True)
time.sleep(1e9)
)";

// Forwards to the real server, each connection only after 1.5 s.
const char* slowServer = R"(
import socket, sys, threading, time
host, port = sys.argv[1].rsplit(':', 1)
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(64)
print(s.getsockname()[1], flush=True)
def pipe(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d: break
            b.sendall(d)
    except OSError: pass
    finally:
        try: b.shutdown(socket.SHUT_WR)
        except OSError: pass
def handle(c):
    time.sleep(1.5)
    u = socket.create_connection((host, int(port)))
    threading.Thread(target=pipe, args=(c, u), daemon=True).start()
    pipe(u, c)
while True:
    c, _ = s.accept(); threading.Thread(target=handle, args=(c,), daemon=True).start()
)";

using BenchSupport::LoopWatchdog;
using BenchSupport::runUntil;

void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// One step of the screens in every round.
struct Step {
    const char* what;
    std::vector<BenchSupport::Gap> longest; // per round
    // Per round, the most the UI thread ran in any one gap: what the step
    // itself costs the thread, whatever the other processes on the cores do.
    std::vector<double> busiest;
    std::vector<double> seconds;
    int gaveUp = 0;
};

// Runs `work` (which returns once its step is done) under a watchdog and files its figures.
void measure(Step& step, const std::function<bool()>& work) {
    QElapsedTimer clock;
    clock.start();
    LoopWatchdog watchdog;
    watchdog.start();
    const bool reached = work();
    watchdog.stop();
    step.longest.push_back(watchdog.longest());
    double busiest = 0;
    for (const BenchSupport::Gap& gap : watchdog.gaps())
        busiest = std::max(busiest, gap.runningMs);
    step.busiest.push_back(busiest);
    step.seconds.push_back(clock.elapsed() / 1e3);
    step.gaveUp += reached ? 0 : 1;
}

// In the child: every step once per round, each under its own watchdog. The
// lines it prints are indented by six spaces at least: the parent passes on only those.
void measureScreens(int rounds, const QString& file) {
    Step single{"single-page screen opened, printer list"};
    Step range{"page-range screen opened, printer list"};
    Step choice{"printer and paper changed"};
    Step calibrate{"Calibrate pressed, dialog open"};
    for (int round = 0; round < rounds; ++round) {
        PrinterUtils::setSource({});
        measure(single, [&] {
            PrintPreviewPage page(file, QStringLiteral("bench"));
            page.resize(1000, 700);
            page.show();
            return runUntil([&] { return !page.state()->_isLoadingPrinters; }, 10000);
        });
        measure(range, [&] {
            auto page =
                std::make_unique<PrintPreviewMultiplePage>(file, QStringLiteral("bench"), 1, std::nullopt);
            page->resize(1000, 700);
            page->show();
            return runUntil([&] { return !page->state()->isLoadingPrinters(); }, 10000);
        });
        // Printers the server would list: their identities and margins are
        // still asked of the server that does not answer.
        PrinterUtils::setSource([] {
            return PrinterList{Printer{QStringLiteral("LaserJet_4250")},
                               Printer{QStringLiteral("Filtered_Laser")}};
        });
        {
            PrintPreviewPage page(file, QStringLiteral("bench"));
            page.resize(1000, 700);
            page.show();
            BenchSupport::runFor(50);
            CalibrationControls* controls = page.calibrationControls();
            measure(choice, [&] {
                choose(page.printerBox(), 1);
                choose(page.paperBox(), page.paperBox()->findText(QStringLiteral("A4")));
                return runUntil([&] { return !controls->isLoading(); }, 10000);
            });
            measure(calibrate, [&] {
                controls->calibrateButton()->click();
                return runUntil([&] { return controls->dialog() != nullptr; }, 10000);
            });
            if (CalibrationDialog* dialog = controls->dialog())
                dialog->reject();
        }
        PrinterUtils::setSource({});
    }
    for (const Step* step : {&single, &range, &choice, &calibrate}) {
        std::vector<double> longest;
        for (const BenchSupport::Gap& gap : step->longest)
            longest.push_back(gap.ms);
        const auto worst = std::max_element(step->longest.begin(), step->longest.end(),
                                            [](const auto& a, const auto& b) { return a.ms < b.ms; });
        std::printf("      %-40s longest gap max %6.1f ms, median %6.1f ms (%s); step %.2f s median%s\n",
                    step->what, worst->ms, BenchSupport::percentile(longest, 0.5),
                    worst->ms < BenchSupport::uiTargetMs ? "under 50 ms" : "NOT under 50 ms",
                    BenchSupport::percentile(step->seconds, 0.5),
                    step->gaveUp ? ", gave up waiting in some round" : "");
        std::printf("        per round, longest gap (running / waiting for a core / blocked):");
        for (const BenchSupport::Gap& gap : step->longest)
            std::printf(" %.1f (%.1f / %.1f / %.1f)", gap.ms, gap.runningMs, gap.waitingForCoreMs,
                        gap.blockedMs());
        std::printf(" ms\n");
        std::printf("        most running in one gap: max %.1f ms, median %.1f ms; per round",
                    *std::max_element(step->busiest.begin(), step->busiest.end()),
                    BenchSupport::percentile(step->busiest, 0.5));
        for (const double ms : step->busiest)
            std::printf(" %.1f", ms);
        std::printf(" ms\n");
        if (!worst->stacks.empty())
            BenchSupport::printStacks(*worst, "        ");
    }
    std::fflush(stdout);
}

} // namespace

bool isPrintServerChild() {
    return !qEnvironmentVariableIsEmpty(childVariable);
}

void benchPrintServers(int rounds) {
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("page.pdf"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(TextPdfFixture::makeNumberedPdf(1)) < 0)
            throw std::runtime_error("cannot write the page");
    }
    if (!qEnvironmentVariableIsEmpty(childVariable)) {
        // The application's start-up first: no print screen opens before its
        // start-up screen has been up for its pause.
        BenchSupport::runFor(100);
        measureScreens(rounds, file);
        return;
    }
    struct Server {
        const char* name;
        const char* script;
        bool needsRealServer;
    };
    const Server servers[] = {
        {"accepts and never answers", silentServer, false},
        {"drops packets (full accept queue on loopback)", droppingServer, false},
        {"answers after 1.5 s (in front of the private CUPS server)", slowServer, true}};
    const QString real = qEnvironmentVariable("CUPS_SERVER");
    for (const Server& server : servers) {
        std::printf("    print server that %s:\n", server.name);
        std::fflush(stdout);
        if (server.needsRealServer && real.isEmpty()) {
            std::printf("      not measured: the private CUPS server is not running\n");
            continue;
        }
        QProcess fake;
        QStringList arguments{QStringLiteral("-c"), QString::fromUtf8(server.script)};
        if (server.needsRealServer)
            arguments << real;
        fake.start(QStringLiteral("python3"), arguments);
        if (!fake.waitForReadyRead(10000)) {
            std::printf("      not measured: the stand-in server did not start\n");
            continue;
        }
        const QString port = QString::fromLatin1(fake.readLine()).trimmed();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:") + port);
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--only"), QStringLiteral("e"), QStringLiteral("--rounds"),
                     QString::number(rounds), QStringLiteral("--stacks"),
                     QString::number(BenchSupport::defaultStackSampling())});
        child.waitForFinished(600000);
        // Only the child's own figures: the lines it indents under this heading.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("      "))
                std::printf("%s\n", line.constData());
        fake.kill();
        fake.waitForFinished(5000);
    }
    std::fflush(stdout);
}
