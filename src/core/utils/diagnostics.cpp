/*
 * Writes each console line to standard error, flushed at once, then passes it to the optional sink
 * tests install.
 */
#include "diagnostics.h"

#include <cstdio>

namespace Diagnostics {
namespace {
// A function-local static exists before the first write, whatever the order of static
// initialisation.
Sink& currentSink() {
    static Sink sink;
    return sink;
}
} // namespace

void write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (const Sink& sink = currentSink())
        sink(line);
}

void setSink(Sink sink) {
    currentSink() = std::move(sink);
}

} // namespace Diagnostics
