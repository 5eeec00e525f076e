// The longest gap of the UI thread's event loop while the print screens open,
// the printer and the paper change and Calibrate is pressed, with CUPS_SERVER
// pointing at a print server that does not answer (see print_server_bench.h).
#include "print_server_bench.h"

#include "components/calibration_controls.h"
#include "components/calibration_dialog.h"
#include "printing/page_range_print.h"
#include "printing/printer_utils.h"
#include "screens/print_preview.h"
#include "screens/print_preview_multiple.h"
#include "text_pdf_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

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

// The longest gap between two turns of a 1 ms timer on the UI thread.
class GapWatch {
public:
    GapWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop() {
        turn();
        m_timer.stop();
        return m_longest;
    }

private:
    void turn() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, (now - m_last) / 1e6);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
};

// Runs the loop until `done` holds or `timeoutMs` passes; false on time-out.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

struct Figure {
    const char* what;
    double longestMs;
    double seconds;
    bool reached;
};

// In the child: every step once per round, each under its own watch.
void measureScreens(int rounds, const QString& file) {
    std::vector<Figure> figures;
    for (int round = 0; round < rounds; ++round) {
        {
            PrinterUtils::setSource({});
            QElapsedTimer clock;
            clock.start();
            GapWatch watch;
            PrintPreviewPage page(file, QStringLiteral("bench"));
            page.resize(1000, 700);
            page.show();
            const bool listed = runUntil([&] { return !page._isLoadingPrinters; }, 10000);
            figures.push_back(
                {"single-page screen opened, printer list", watch.stop(), clock.elapsed() / 1e3, listed});
        }
        {
            QElapsedTimer clock;
            clock.start();
            GapWatch watch;
            auto* page = new PrintPreviewMultiplePage(file, QStringLiteral("bench"), 1, std::nullopt);
            page->resize(1000, 700);
            page->show();
            const bool listed = runUntil([&] { return !page->state()->isLoadingPrinters(); }, 10000);
            figures.push_back(
                {"page-range screen opened, printer list", watch.stop(), clock.elapsed() / 1e3, listed});
            delete page;
        }
        {
            // Printers the server would list: their identities and margins are
            // still asked of the server that does not answer.
            PrinterUtils::setSource([] {
                return PrinterList{Printer{QStringLiteral("LaserJet_4250")},
                                   Printer{QStringLiteral("Filtered_Laser")}};
            });
            PrintPreviewPage page(file, QStringLiteral("bench"));
            page.resize(1000, 700);
            page.show();
            runUntil([] { return false; }, 50);
            QElapsedTimer clock;
            clock.start();
            GapWatch watch;
            choose(page.printerBox(), 1);
            choose(page.paperBox(), page.paperBox()->findText(QStringLiteral("A4")));
            CalibrationControls* controls = page.calibrationControls();
            const bool answered = runUntil([&] { return !controls->isLoading(); }, 10000);
            figures.push_back({"printer and paper changed", watch.stop(), clock.elapsed() / 1e3, answered});
            clock.restart();
            GapWatch calibrating;
            controls->calibrateButton()->click();
            const bool opened = runUntil([&] { return controls->dialog() != nullptr; }, 10000);
            figures.push_back(
                {"Calibrate pressed, dialog open", calibrating.stop(), clock.elapsed() / 1e3, opened});
            if (CalibrationDialog* dialog = controls->dialog())
                dialog->reject();
            PrinterUtils::setSource({});
        }
    }
    for (const Figure& f : figures)
        std::printf("      %-44s longest gap %6.1f ms (%s), %.2f s%s\n", f.what, f.longestMs,
                    f.longestMs < 50 ? "under 50 ms" : "NOT under 50 ms", f.seconds,
                    f.reached ? "" : ", gave up waiting");
    std::fflush(stdout);
}

} // namespace

void benchPrintServers(int rounds) {
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("page.pdf"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(TextPdfFixture::makeNumberedPdf(1)) < 0)
            throw std::runtime_error("cannot write the page");
    }
    if (!qEnvironmentVariableIsEmpty(childVariable)) {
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
                     QString::number(rounds)});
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
