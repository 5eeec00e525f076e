/*
 * Installs a diagnostics sink that appends each line to a mutex-guarded list, and lines() copies
 * that list under the same lock.
 */
#include "console_lines.h"

#include "utils/diagnostics.h"

namespace TestSupport {

ConsoleLines::ConsoleLines() {
    // The sink captures the shared block by value.
    Diagnostics::setSink([shared = m_shared](const QString& line) {
        QMutexLocker lock(&shared->mutex);
        shared->lines.append(line);
    });
}

ConsoleLines::~ConsoleLines() {
    Diagnostics::setSink({});
}

QStringList ConsoleLines::lines() const {
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->lines;
}

} // namespace TestSupport
