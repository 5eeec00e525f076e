#pragma once

#include <QSemaphore>

#include <chrono>

class QThreadPool;

// Waits for the end of work a test cannot see otherwise: a check that nothing
// happened is only worth something once the work that could have done it is over.
namespace TestSupport {

// Waits until no task runs or waits on the pool, then delivers what the ended
// tasks posted (their futures' results), so the flows awaiting them have moved on.
bool waitForPool(QThreadPool* pool, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Waits until the process-wide network access manager holds no reply: every
// request sent through it has had its answer or failure handled.
bool waitForNetwork(std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Keeps every thread of a pool busy until released (at the latest when it
// goes), so that work started meanwhile waits its turn: the test can look at
// the state before that work ends, which it may do at once, or on a loaded
// machine later than the test expects.
class HeldPool {
public:
    explicit HeldPool(QThreadPool* pool, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~HeldPool();
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // Whether every thread was taken within the timeout.
    bool isHeld() const { return m_held; }
    void release();

private:
    QSemaphore m_started;
    QSemaphore m_release;
    int m_count;
    bool m_held = false;
};

} // namespace TestSupport
