#pragma once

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

} // namespace TestSupport
