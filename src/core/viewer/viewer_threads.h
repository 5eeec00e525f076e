#pragma once

class QThreadPool;

namespace ViewerThreads {

// The viewer's own worker threads for its short file work (reading the
// document, copying a page). Qt's global pool also runs document downloads,
// each of which holds a thread for the whole transfer: with two of them on a
// two-core machine, work queued there waits until a download ends.
QThreadPool* pool();

} // namespace ViewerThreads
