/*
 * Measures how long the UI thread's event loop goes between turns of a 1 ms timer, and optionally
 * where that thread was during long stretches. Each timer turn closes a Gap: its wall-clock
 * length, plus how much of it the thread ran or waited for a core, taken from the kernel's
 * per-thread schedstat counters. A Sampler thread watches the time of the last turn. Once a
 * stretch passes its threshold, it signals the UI thread, whose handler writes a backtrace into
 * one shared buffer, and the next turn collects the stacks keyed to that stretch. Addresses are
 * only named when printed.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace BenchSupport {
namespace {

// Read by every LoopWatchdog constructor; 0 leaves new watchdogs without sampling.
double defaultSamplingMs = 0;

// One steady-clock timebase for turns, the sampler thread and gap lengths, so their nanoseconds
// can be subtracted from one another.
qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the kernel's account of the UI thread ----------------------------------

struct ThreadTimes {
    qint64 runningNs = 0;
    qint64 waitingForCoreNs = 0;
};

// "<ns on a core> <ns waiting for one> <slices>" of the thread that opened it;
// zeros where the kernel keeps no such account.
class ThreadSchedStat {
public:
    // "thread-self" resolves when the file is opened, so the counts are those of the constructing
    // thread. Clock is made in the LoopWatchdog constructor, on the UI thread.
    ThreadSchedStat() : m_file(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~ThreadSchedStat() {
        if (m_file >= 0)
            ::close(m_file);
    }
    ThreadSchedStat(const ThreadSchedStat&) = delete;
    ThreadSchedStat& operator=(const ThreadSchedStat&) = delete;
    // pread at offset 0 gives fresh counts on every call without seeking. The buffer keeps its
    // last byte for the terminator that sscanf needs.
    ThreadTimes read() const {
        char text[96] = {};
        if (m_file < 0 || ::pread(m_file, text, sizeof text - 1, 0) <= 0)
            return {};
        long long running = 0, waiting = 0;
        if (std::sscanf(text, "%lld %lld", &running, &waiting) != 2)
            return {};
        return {running, waiting};
    }

private:
    int m_file;
};

// ---- stacks of the UI thread ------------------------------------------------

// The interrupted thread writes its stack here from the signal handler; one
// sampler at a time interrupts (samplingLock).
constexpr int maxFrames = 96;
// Shared by every Sampler; only one interrupt runs at a time.
void* sampledFrames[maxFrames];
std::atomic<int> sampledDepth{-1};
std::mutex samplingLock;

// Runs on the UI thread inside the signal handler. errno is restored because the interrupted code
// may be about to read it. The release store makes the frames visible before the depth that the
// sampler waits on.
void recordStack(int) {
    const int saved = errno;
    sampledDepth.store(backtrace(sampledFrames, maxFrames), std::memory_order_release);
    errno = saved;
}

// Installed once per process. The warm-up call makes backtrace load what it needs outside a
// handler. SA_RESTART lets system calls the UI thread was in resume rather than fail with EINTR.
int sampleSignal() {
    static const int number = [] {
        const int signal = SIGRTMIN + 4;
        {
            void* warm[2];
            backtrace(warm, 2); // loads the unwinder now, not inside the handler
        }
        struct sigaction action = {};
        action.sa_handler = recordStack;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        return signal;
    }();
    return number;
}

// Names for return addresses: the dynamic symbol table where it has them,
// else addr2line on the file's own symbols (the benchmark's static functions).
class Symbols {
public:
    // Caches every lookup, including failures, because an addr2line lookup starts a process.
    std::string nameOf(void* address) {
        auto found = m_names.find(address);
        if (found != m_names.end())
            return found->second;
        std::string name = lookUp(address);
        m_names.emplace(address, name);
        return name;
    }

private:
    // Falls back to the raw symbol when demangling fails; std::free on a null pointer does
    // nothing.
    static std::string demangled(const char* symbol) {
        int status = 0;
        char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        std::string result = status == 0 && text ? text : symbol;
        std::free(text);
        return result;
    }

    // The result stays at 160 characters at most: 157 kept plus three dots.
    static std::string shortened(std::string name) {
        // Template arguments and parameter lists make lines unreadable: keep the qualified name.
        if (name.size() > 160)
            name = name.substr(0, 157) + "...";
        return name;
    }

    std::string lookUp(void* address) {
        Dl_info info = {};
        // A return address points past the call: look up the call itself.
        void* call = static_cast<char*>(address) - 1;
        if (!dladdr(call, &info))
            return "?";
        // An empty file name is taken as the executable itself.
        const QString file = info.dli_fname && *info.dli_fname ? QString::fromLocal8Bit(info.dli_fname)
                                                               : QCoreApplication::applicationFilePath();
        const QString base = file.section(QLatin1Char('/'), -1);
        if (info.dli_sname)
            return shortened(demangled(info.dli_sname)) + "  (" + base.toStdString() + ")";
        // addr2line is given the address as an offset from where the file was loaded. If it fails
        // or takes longer than 5 s, the name falls back to file+0xoffset.
        const quintptr offset = quintptr(call) - quintptr(info.dli_fbase);
        QProcess addr2line;
        addr2line.start(QStringLiteral("addr2line"),
                        {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), file,
                         QStringLiteral("0x") + QString::number(offset, 16)});
        if (addr2line.waitForFinished(5000)) {
            const QByteArray function = addr2line.readAllStandardOutput().split('\n').value(0).trimmed();
            if (!function.isEmpty() && function != "??")
                return shortened(function.toStdString()) + "  (" + base.toStdString() + ")";
        }
        return base.toStdString() + "+0x" + QString::number(offset, 16).toStdString();
    }

    std::map<void*, std::string> m_names;
};

Symbols& symbols() {
    static Symbols table;
    return table;
}

} // namespace

// The kernel's counts and the wall clock are read at slightly different moments, so the remainder
// is clamped at zero. Example: 30 ms with 12 running and 3 waiting leaves 15 blocked.
double Gap::blockedMs() const {
    return std::max(0.0, ms - runningMs - waitingForCoreMs);
}

// Watches the time of the last turn from a thread of its own and, past the
// threshold, interrupts the UI thread to take its stack.
class LoopWatchdog::Sampler {
public:
    struct Sample {
        qint64 gapStart; // the turn the gap began with
        std::vector<void*> frames;
    };

    // pthread_self makes the constructing thread, the UI thread, the one interrupted. The sampling
    // period is at least 1 ms.
    Sampler(double thresholdMs, double everyMs)
        : m_ui(pthread_self()), m_signal(sampleSignal()), m_thresholdNs(qint64(thresholdMs * 1e6)),
          m_everyNs(qint64(std::max(1.0, everyMs) * 1e6)), m_thread([this] { run(); }) {}
    // run polls m_stop every millisecond, so the join waits for at most one poll plus any
    // interrupt in progress (up to 200 ms).
    ~Sampler() {
        m_stop = true;
        m_thread.join();
    }

    void turned(qint64 atNs) { m_lastTurn.store(atNs, std::memory_order_release); }
    void setActive(bool active) { m_active = active; }

    // Returns the stacks of the gap that started at gapStart, drops them and any older gap's, and
    // keeps newer ones. Example: samples keyed 10, 20, 30 and take(20) return 20's and leave 30's.
    std::vector<std::vector<void*>> take(qint64 gapStart) {
        std::vector<std::vector<void*>> stacks;
        const std::lock_guard lock(m_mutex);
        for (auto it = m_samples.begin(); it != m_samples.end();) {
            if (it->gapStart == gapStart)
                stacks.push_back(std::move(it->frames));
            if (it->gapStart <= gapStart)
                it = m_samples.erase(it);
            else
                ++it;
        }
        return stacks;
    }

private:
    // A stretch is sampled once it has lasted the threshold, then at most once per period for the
    // same last turn. Example: a 50 ms threshold and a 10 ms period give samples near 50, 60, 70
    // ms into it.
    void run() {
        qint64 sampledGap = -1, nextSample = 0;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!m_active)
                continue;
            const qint64 last = m_lastTurn.load(std::memory_order_acquire);
            const qint64 now = monotonicNs();
            if (now - last < m_thresholdNs || (sampledGap == last && now < nextSample))
                continue;
            std::vector<void*> frames = interrupt();
            // A sample is dropped if the loop turned while it was taken, because its stack may
            // belong to the next stretch.
            if (!frames.empty() && m_lastTurn.load(std::memory_order_acquire) == last) {
                const std::lock_guard lock(m_mutex);
                m_samples.push_back({last, std::move(frames)});
            }
            sampledGap = last;
            nextSample = now + m_everyNs;
        }
    }

    // The global lock serialises every sampler over the one frame buffer. The depth is reset to -1
    // so that only a handler run after this signal ends the wait; after 200 ms without one, no
    // stack is returned.
    std::vector<void*> interrupt() {
        const std::lock_guard lock(samplingLock);
        sampledDepth.store(-1, std::memory_order_release);
        if (pthread_kill(m_ui, m_signal) != 0)
            return {};
        const qint64 giveUp = monotonicNs() + 200'000'000;
        int depth = -1;
        while ((depth = sampledDepth.load(std::memory_order_acquire)) < 0 && monotonicNs() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (depth <= 0)
            return {};
        // The handler and the signal's return trampoline are not of interest.
        const int skip = std::min(depth, 2);
        return std::vector<void*>(sampledFrames + skip, sampledFrames + depth);
    }

    pthread_t m_ui;
    int m_signal;
    qint64 m_thresholdNs;
    qint64 m_everyNs;
    std::atomic<qint64> m_lastTurn{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::thread m_thread; // last: starts once everything above is set
};

// lastNs is when the current stretch began, and lastTimes the kernel's counts at that moment.
struct LoopWatchdog::Clock {
    QTimer timer;
    ThreadSchedStat schedStat;
    qint64 startNs = 0;
    qint64 lastNs = 0;
    ThreadTimes lastTimes;
    bool running = false;
};

LoopWatchdog::LoopWatchdog() : m_clock(std::make_unique<Clock>()) {
    m_clock->timer.setTimerType(Qt::PreciseTimer);
    m_clock->timer.setInterval(1);
    QObject::connect(&m_clock->timer, &QTimer::timeout, [this] { turn(); });
    if (defaultSamplingMs > 0)
        sampleStacksAfter(defaultSamplingMs);
}

LoopWatchdog::~LoopWatchdog() = default;

// The old sampler thread is joined before a new one starts. A sampler made mid-watch starts from
// the current stretch and stays active.
void LoopWatchdog::sampleStacksAfter(double thresholdMs, double everyMs) {
    m_sampler.reset();
    if (thresholdMs > 0) {
        m_sampler = std::make_unique<Sampler>(thresholdMs, everyMs);
        m_sampler->turned(m_clock->lastNs);
        m_sampler->setActive(m_clock->running);
    }
}

// take(lastNs) discards every sample keyed at or before now, so nothing left from an earlier watch
// reaches the new gaps.
void LoopWatchdog::start() {
    m_gaps.clear();
    m_clock->startNs = m_clock->lastNs = monotonicNs();
    m_clock->lastTimes = m_clock->schedStat.read();
    m_clock->running = true;
    if (m_sampler) {
        m_sampler->take(m_clock->lastNs); // anything older goes
        m_sampler->turned(m_clock->lastNs);
        m_sampler->setActive(true);
    }
    m_clock->timer.start();
}

// The closing turn records the stretch up to now as a gap.
void LoopWatchdog::stop() {
    if (!m_clock->running)
        return;
    turn();
    m_clock->timer.stop();
    m_clock->running = false;
    if (m_sampler)
        m_sampler->setActive(false);
}

bool LoopWatchdog::isRunning() const {
    return m_clock->running;
}

// The sampler is told of the new turn before the old stretch's stacks are taken, so later samples
// key to the new stretch. Example: turns at 100 and 180 ms make an 80 ms gap.
void LoopWatchdog::turn() {
    const qint64 now = monotonicNs();
    const ThreadTimes times = m_clock->schedStat.read();
    Gap gap;
    gap.ms = (now - m_clock->lastNs) / 1e6;
    gap.runningMs = (times.runningNs - m_clock->lastTimes.runningNs) / 1e6;
    gap.waitingForCoreMs = (times.waitingForCoreNs - m_clock->lastTimes.waitingForCoreNs) / 1e6;
    gap.endsAtMs = (now - m_clock->startNs) / 1e6;
    if (m_sampler) {
        m_sampler->turned(now);
        gap.stacks = m_sampler->take(m_clock->lastNs);
    }
    m_gaps.push_back(std::move(gap));
    m_clock->lastNs = now;
    m_clock->lastTimes = times;
}

// A running stretch longer than any gap is returned with only its length, because kernel counts
// and stacks are filled in only at a turn.
Gap LoopWatchdog::longest() const {
    Gap result;
    for (const Gap& gap : m_gaps)
        if (gap.ms > result.ms)
            result = gap;
    if (m_clock->running) {
        const double current = (monotonicNs() - m_clock->lastNs) / 1e6;
        if (current > result.ms) {
            result = Gap{};
            result.ms = current;
        }
    }
    return result;
}

void setDefaultStackSampling(double thresholdMs) {
    defaultSamplingMs = std::max(0.0, thresholdMs);
}

double defaultStackSampling() {
    return defaultSamplingMs;
}

// Consecutive stacks compare by their truncated names. Example: stacks A, A, B print sample 1 of 3
// (the same 2 times) and then sample 3 of 3 (the same 1 time).
void printStacks(const Gap& gap, const char* indent, int frames) {
    std::vector<std::vector<std::string>> named;
    for (const std::vector<void*>& stack : gap.stacks) {
        std::vector<std::string> names;
        for (size_t f = 0; f < stack.size() && int(f) < frames; ++f)
            names.push_back(symbols().nameOf(stack[f]));
        named.push_back(std::move(names));
    }
    for (size_t i = 0; i < named.size();) {
        size_t same = i + 1;
        while (same < named.size() && named[same] == named[i])
            ++same;
        std::printf("%sstack sample %zu of %zu (the same %zu time%s in a row):\n", indent, i + 1,
                    named.size(), same - i, same - i == 1 ? "" : "s");
        for (const std::string& name : named[i])
            std::printf("%s  %s\n", indent, name.c_str());
        i = same;
    }
    std::fflush(stdout);
}

// The condition is tried once before any loop runs. held keeps the last answer, so a timeout
// returns false.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start();
    loop.exec();
    return held;
}

// The condition never holds, so this always ends by timeout, within one 2 ms check of `ms`.
void runFor(int ms) {
    runUntil([] { return false; }, ms);
}

// The vector is taken by value, so the caller's order is kept. The index is p·(n−1) rounded: with
// 5 values, 0.5 picks the middle one and 0.99 picks the largest.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// A line such as "VmHWM:   20480 kB" yields 20480: the text after the key, trimmed, up to its
// first space.
qint64 statusKilobytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakMemory() {
    // Linux: "5" resets the peak resident size to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // True only when the single byte is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace BenchSupport
