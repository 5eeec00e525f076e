#pragma once

// What the benches that time the window share: a watchdog on the UI thread's
// event loop, which can also say where the UI thread was while it held the
// loop, the loop run until a condition holds, and the process's memory.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace BenchSupport {

// The window never stalls longer than this.
inline constexpr double uiTargetMs = 50.0;

// One stretch between two turns of the loop, and the UI thread's share of it
// by the kernel's account: running, runnable but waiting for a core, or
// neither (blocked: on a lock, a semaphore, the disk, or asleep in the loop;
// about 1 ms of every gap is the loop's own wait for the next turn).
struct Gap {
    double ms = 0;
    double runningMs = 0;
    double waitingForCoreMs = 0;
    double endsAtMs = 0; // since the watch started
    // Where the UI thread was during the gap (only with stack sampling on):
    // return addresses, innermost first; printStacks names them.
    std::vector<std::vector<void*>> stacks;
    double blockedMs() const;
};

// A precise 1 ms timer on the UI thread: every gap between two of its turns is
// time in which the loop handled nothing else (input, painting). Made, started
// and read on the UI thread.
class LoopWatchdog {
public:
    LoopWatchdog();
    ~LoopWatchdog();
    LoopWatchdog(const LoopWatchdog&) = delete;
    LoopWatchdog& operator=(const LoopWatchdog&) = delete;

    // Forgets what was measured and watches from now on.
    void start();
    // Ends the watch; the stretch up to now counts too.
    void stop();
    bool isRunning() const;

    const std::vector<Gap>& gaps() const { return m_gaps; }
    // The longest gap so far, the running stretch included.
    Gap longest() const;
    double longestMs() const { return longest().ms; }

    // While the loop is held longer than `thresholdMs`, a thread of the
    // watchdog interrupts the UI thread every `everyMs` and records its stack
    // with the gap (0 turns it off). Its frames are named only when printed.
    void sampleStacksAfter(double thresholdMs, double everyMs = 10);

private:
    class Sampler;
    void turn();

    struct Clock;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Sampler> m_sampler;
    std::vector<Gap> m_gaps;
};

// Stacks sampled after this many milliseconds of a held loop, in every
// watchdog made from now on (0: none). The benches take it from --stacks MS.
void setDefaultStackSampling(double thresholdMs);
double defaultStackSampling();

// The stacks of a gap as lines for the console, a prefix before each; the
// same stack sampled several times in a row is printed once with its count,
// and at most `frames` frames of each.
void printStacks(const Gap& gap, const char* indent = "      ", int frames = 28);

// Runs the event loop until `done` holds or `timeoutMs` passes (false then),
// sleeping between events as the application's own loop does; the condition
// is looked at every 2 ms and after every burst of events. (processEvents with
// a time limit never waits for events: the UI thread would spin, count as a
// busy thread to the scheduler and, on a loaded machine, wait for a core.)
bool runUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for `ms`.
void runFor(int ms);

// The p-th fraction (0 to 1) of the values, nearest rank; 0 for none.
double percentile(std::vector<double> values, double p);

// The process's resident memory now and its peak, in kB, from /proc/self/status
// ("VmRSS:", "VmHWM:"); -1 where unknown.
qint64 statusKilobytes(const char* key);
// Lets the kernel count the peak resident set afresh from now on; false where it cannot.
bool resetPeakMemory();

} // namespace BenchSupport
