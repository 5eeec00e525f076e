#pragma once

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

} // namespace ViewerThreads
