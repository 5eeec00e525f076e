#pragma once

#include <QPointer>

class QThreadPool;

// A pool of worker threads that belongs to the application: made on first
// use, a child of the application object, so it is deleted (after waiting for
// its work) when the application goes. Work never runs on Qt's global pool,
// which Qt's own painting waits on.
//
//     QThreadPool* pool() { static OwnedThreadPool threads(2); return threads.get(); }
//
// Call get() from the user-interface thread, or after a first call there.
class OwnedThreadPool {
public:
    explicit OwnedThreadPool(int maxThreads = 0);
    QThreadPool* get();

private:
    int m_maxThreads;
    QPointer<QThreadPool> m_pool;
};
