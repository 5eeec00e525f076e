#include "printers.h"

#include "print_error.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <chrono>
#include <memory>

namespace Printers {
namespace {

// libcups gives lengths in hundredths of a millimetre.
double points(int hundredthsOfMillimetre) {
    return hundredthsOfMillimetre / 100.0 * Tiling::pointsPerMillimetre;
}

QString lastCupsError(const QString& fallback) {
    const QString text = QString::fromUtf8(cupsLastErrorString()).trimmed();
    return text.isEmpty() ? fallback : text;
}

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpCloser>;

// A connection of our own to the configured server: libcups's shared one
// waits 30 s to connect and as long for an answer. Nothing when the server
// cannot be reached within the limit.
Connection connectWithin(int ms) {
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
    if (!http)
        return nullptr;
    // Without a callback an exchange that waits longer than this fails.
    httpSetTimeout(http, ms / 1000.0, nullptr, nullptr);
    return Connection(http);
}

struct DestsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// The lookups' own threads: a server that hangs holds these, never a job or
// the window.
QThreadPool& lookupPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// A queue can be recreated for another device while the application runs:
// an answer is trusted this long.
constexpr qint64 cacheLifetimeMs = 60000;

struct Cached {
    QueueInfo info;
    QDeadlineTimer expiry;
};

struct Cache {
    QMutex mutex;
    QHash<QString, Cached> answers;
};

Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

QString cacheKey(const QString& printer, const QString& paper) {
    return printer + QChar(0) + paper;
}

// The future's value once it has finished, or nothing after `ms`. Failures
// of the work are rethrown as themselves.
template <typename T> QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, int ms) {
    if (!future.isFinished()) {
        auto watcher = std::make_unique<QFutureWatcher<T>>();
        watcher->setFuture(future);
        const auto finished =
            co_await qCoro(watcher.get(), &QFutureWatcher<T>::finished, std::chrono::milliseconds(ms));
        if (!finished && !future.isFinished())
            co_return std::nullopt;
    }
    try {
        co_return future.result();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw PrintError(QStringLiteral("The printing service could not be asked."));
    }
}

} // namespace

PrinterList list() {
    Connection http = connectWithin(listTimeoutMs);
    if (!http)
        throw PrintError(lastCupsError(QStringLiteral("The printing service cannot be reached.")));
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    // Read before anything else can overwrite it.
    const ipp_status_t status = cupsLastError();
    const QString failure = lastCupsError(QStringLiteral("The printing service did not answer."));
    std::unique_ptr<cups_dest_t, DestsDeleter> owned(dests, DestsDeleter{count});
    // No printer and a failed exchange: the server did not answer, it has not
    // said that it has no printers.
    if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND)
        throw PrintError(failure);
    PrinterList printers;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) // instances are option presets of a queue listed already
            continue;
        printers.append(Printer{QString::fromUtf8(dests[i].name)});
    }
    return printers;
}

QCoro::Task<PrinterList> listAsync() {
    QFuture<PrinterList> future = QtConcurrent::run(&lookupPool(), [] { return list(); });
    std::optional<PrinterList> printers = co_await awaitWithin(future, listTimeoutMs);
    if (!printers)
        throw PrintError(QStringLiteral("The printing service did not answer."));
    co_return std::move(*printers);
}

PrinterIdentity identity(const QString& printerName) {
    return lookUp(printerName, QStringLiteral("Letter")).identity;
}

QueueInfo lookUp(const QString& printerName, const QString& paperName) {
    QueueInfo info;
    info.identity.queueName = printerName;
    if (printerName.isEmpty())
        return info;
    Connection http = connectWithin(lookupTimeoutMs);
    if (!http)
        return info;
    const QByteArray printer = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(http.get(), printer.constData(), nullptr);
    if (!dest)
        return info;
    std::unique_ptr<cups_dest_t, DestsDeleter> ownedDest(dest, DestsDeleter{1});
    const auto option = [&](const char* name) {
        return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options)).trimmed();
    };
    info.identity.deviceUri = option("device-uri");
    info.identity.makeAndModel = option("printer-make-and-model");
    cups_dinfo_t* dinfo = cupsCopyDestInfo(http.get(), dest);
    if (!dinfo)
        return info; // the identity alone is still an answer worth nothing cached
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> ownedInfo(dinfo, cupsFreeDestInfo);
    info.answered = true;
    // PageSize names are PPD names; the queue lists its media by PWG name.
    const QByteArray name = paperName.toUtf8();
    const pwg_media_t* media = pwgMediaForPPD(name.constData());
    cups_size_t size{};
    if (cupsGetDestMediaByName(http.get(), dest, dinfo, media ? media->pwg : name.constData(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        Tiling::PaperMargins margins;
        margins.left = points(size.left);
        margins.top = points(size.top);
        margins.right = points(size.right);
        margins.bottom = points(size.bottom);
        margins.reported = true;
        info.margins = margins;
    } else if (cupsGetDestMediaCount(http.get(), dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT) > 0) {
        info.paperProblem =
            QStringLiteral("The printer %1 does not offer %2 paper.").arg(printerName, paperName);
    }
    return info;
}

QCoro::Task<QueueInfo> queueInfo(QString printerName, QString paperName) {
    if (std::optional<QueueInfo> known = cachedQueueInfo(printerName, paperName))
        co_return *known;
    auto work = [printerName, paperName] {
        QueueInfo info = lookUp(printerName, paperName);
        if (info.answered) {
            Cache& c = cache();
            const QMutexLocker lock(&c.mutex);
            c.answers.insert(cacheKey(printerName, paperName), Cached{info, QDeadlineTimer(cacheLifetimeMs)});
        }
        return info;
    };
    QFuture<QueueInfo> future = QtConcurrent::run(&lookupPool(), std::move(work));
    std::optional<QueueInfo> info = co_await awaitWithin(future, lookupTimeoutMs * 2);
    if (!info) {
        QueueInfo unanswered;
        unanswered.identity.queueName = printerName;
        co_return unanswered;
    }
    co_return *info;
}

std::optional<QueueInfo> cachedQueueInfo(const QString& printerName, const QString& paperName) {
    Cache& c = cache();
    const QMutexLocker lock(&c.mutex);
    const auto found = c.answers.constFind(cacheKey(printerName, paperName));
    if (found == c.answers.constEnd() || found->expiry.hasExpired())
        return std::nullopt;
    return found->info;
}

void clearCache() {
    Cache& c = cache();
    const QMutexLocker lock(&c.mutex);
    c.answers.clear();
}

Tiling::PaperMargins marginsOrMinimum(const QueueInfo& info) {
    return info.margins.value_or(Tiling::PaperMargins{});
}

} // namespace Printers
