/*
 * Provides the two-thread pool that the print steps run their blocking work on.
 */
#include "print_step.h"

#include "utils/owned_thread_pool.h"

#include <QThreadPool>

namespace PrintStep {

QThreadPool* pool() {
    // Built on the first call and kept for the rest of the program.
    static OwnedThreadPool threads(2);
    return threads.get();
}

} // namespace PrintStep
