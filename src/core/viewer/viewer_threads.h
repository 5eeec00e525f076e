#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

class QThreadPool;

namespace ViewerThreads {

// The viewer's own worker threads for its short file work (reading the
// document, copying a page). Qt's global pool also runs document downloads,
// each of which holds a thread for the whole transfer: with two of them on a
// two-core machine, work queued there waits until a download ends.
QThreadPool* pool();

// The one thread that draws the viewer's pages (the PDF library renders one
// page at a time anyway). Not Qt's global pool: Qt's own painting on the UI
// thread hands parts of large fills to that pool and waits for them.
QThreadPool* renderPool();

// Lowers the calling worker thread's scheduling priority (nice 10, once per
// thread) so that the UI thread gets a core first when the machine is busy.
void yieldToUiThread();

// Lets go of `value` (a large buffer a worker filled, such as a batch of
// find matches) on the viewer's pool instead of the calling UI thread. glibc's
// free() takes the lock of the allocator arena the buffer came from, which the
// worker that filled it holds in its own allocations; at its lowered priority
// on a busy machine the worker can sit on that lock for tens of milliseconds
// while the UI thread waits in free().
template <typename T> void releaseOnWorker(T value) {
    (void)QtConcurrent::run(pool(), [held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace ViewerThreads
