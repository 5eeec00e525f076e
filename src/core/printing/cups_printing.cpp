#include "cups_printing.h"

#include "print_error.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <memory>

namespace CupsPrinting {
namespace {

// The text of the failure libcups recorded on this thread. Read it only right
// after a call that failed: after a success it still holds older text.
QString lastCupsError(const QString& fallback) {
    const QString text = QString::fromUtf8(cupsLastErrorString()).trimmed();
    return text.isEmpty() ? fallback : text;
}

struct DestsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// True when a connection to the configured server can be opened.
bool serverReachable() {
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

QThreadPool& workerPool() {
    // One worker: jobs are submitted one after the other, in the order asked.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

PrintOptions trueSizeOptions(const QString& paperName) {
    return {{QStringLiteral("PageSize"), paperName},
            {QStringLiteral("fit-to-page"), QStringLiteral("false")},
            {QStringLiteral("print-scaling"), QStringLiteral("none")}};
}

PrinterList listPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Read before anything else can overwrite it.
    const ipp_status_t status = cupsLastError();
    const QString failure = lastCupsError(QStringLiteral("The printing service cannot be reached."));
    std::unique_ptr<cups_dest_t, DestsDeleter> owned(dests, DestsDeleter{count});
    PrinterList printers;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) // instances are option presets of a queue listed already
            continue;
        printers.append(Printer{QString::fromUtf8(dests[i].name)});
    }
    // An empty list is also what a stopped server gives: tell them apart.
    if (printers.isEmpty() && status > IPP_STATUS_OK_EVENTS_COMPLETE && !serverReachable())
        throw PrintError(failure);
    return printers;
}

PrinterIdentity printerIdentity(const QString& printerName) {
    PrinterIdentity identity;
    identity.queueName = printerName;
    const QByteArray printer = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return identity;
    std::unique_ptr<cups_dest_t, DestsDeleter> owned(dest, DestsDeleter{1});
    const auto option = [&](const char* name) {
        return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options)).trimmed();
    };
    identity.deviceUri = option("device-uri");
    identity.makeAndModel = option("printer-make-and-model");
    return identity;
}

std::optional<MediaMargins> printableMargins(const QString& printerName, const QString& paperName) {
    const QByteArray printer = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return std::nullopt;
    std::unique_ptr<cups_dest_t, DestsDeleter> ownedDest(dest, DestsDeleter{1});
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return std::nullopt;
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> ownedInfo(info, cupsFreeDestInfo);
    const QByteArray name = paperName.toUtf8();
    const pwg_media_t* media = pwgMediaForPPD(name.constData());
    cups_size_t size;
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, media ? media->pwg : name.constData(),
                                CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return std::nullopt;
    // libcups gives hundredths of a millimetre.
    return MediaMargins{size.left / 100.0, size.top / 100.0, size.right / 100.0, size.bottom / 100.0};
}

std::optional<QString> paperNotOffered(const QString& printerName, const QString& paperName) {
    const QByteArray printer = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return std::nullopt; // the submission reports an unknown queue itself
    std::unique_ptr<cups_dest_t, DestsDeleter> ownedDest(dest, DestsDeleter{1});
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return std::nullopt;
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> ownedInfo(info, cupsFreeDestInfo);
    if (cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT) <= 0)
        return std::nullopt; // the queue says nothing about its media: it is sent as it stands
    // PageSize names are PPD names; the queue lists its media by PWG name.
    const QByteArray name = paperName.toUtf8();
    const pwg_media_t* media = pwgMediaForPPD(name.constData());
    cups_size_t size;
    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, media ? media->pwg : name.constData(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return std::nullopt;
    return QStringLiteral("The printer %1 does not offer %2 paper.").arg(printerName, paperName);
}

int submitJob(const QString& printerName, const QString& pdfPath, int copies, const PrintOptions& options) {
    for (const PrintOption& option : options) {
        if (option.name == QLatin1String("PageSize")) {
            if (std::optional<QString> problem = paperNotOffered(printerName, option.value))
                throw PrintError(*problem);
        }
    }
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const PrintOption& option : options)
        count = cupsAddOption(option.name.toUtf8().constData(), option.value.toUtf8().constData(), count,
                              &cupsOptions);
    if (copies > 1)
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &cupsOptions);
    const QByteArray printer = printerName.toUtf8();
    const QByteArray path = pdfPath.toUtf8();
    const QByteArray title = jobTitle.toUtf8();
    const int jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.constData(), path.constData(),
                                     title.constData(), count, cupsOptions);
    // On this thread, right after the call: the text belongs to this failure.
    QString failure =
        jobId == 0 ? lastCupsError(QStringLiteral("The printing service refused the job.")) : QString();
    cupsFreeOptions(count, cupsOptions);
    if (jobId == 0) {
        // A server that went away fails like an unknown queue ("No such file or
        // directory"): say which it was, keeping CUPS's text.
        if (!serverReachable())
            failure += QStringLiteral(" (the printing service cannot be reached)");
        throw PrintError(failure);
    }
    return jobId;
}

QCoro::Task<int> printFile(QString printerName, QString pdfPath, int copies, PrintOptions options) {
    auto work = [printerName, pdfPath, copies, options] {
        return submitJob(printerName, pdfPath, copies, options);
    };
    QFuture<int> future = QtConcurrent::run(&workerPool(), std::move(work));
    try {
        co_return co_await future;
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw PrintError(QStringLiteral("The print job could not be submitted."));
    }
}

} // namespace CupsPrinting
