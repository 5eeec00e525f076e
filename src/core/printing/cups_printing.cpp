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
    const auto option = [](const char* name, const QString& value) {
        return PrintOption{QString::fromLatin1(name), value};
    };
    const auto text = [](const char* value) { return QString::fromLatin1(value); };
    return {
        option("PageSize", paperName),
        option("fit-to-page", text("false")),
        option("print-scaling", text("none")),
        // One page a sheet, laid out plainly, without a frame.
        option("number-up", text("1")),
        option("number-up-layout", text("lrtb")),
        option("page-border", text("none")),
        // Every page, in the document's order, none folded into a booklet.
        option("page-set", text("all")),
        option("booklet", text("off")),
        // Where a page smaller than the sheet goes, and not mirrored.
        option("position", text("center")),
        option("mirror", text("false")),
        option("mirror-print", text("false")),
        // No fitting of any kind (older filters read these when print-scaling is absent).
        option("fitplot", text("false")),
        option("fill", text("false")),
        option("crop-to-fit", text("false")),
        // A fidelity default of true turns fitting on in the PDF filter.
        option("ipp-attribute-fidelity", text("false")),
        // Upright: no turn of the job as a whole ("landscape" outranks
        // orientation-requested), and pages turned to the sheet one by one.
        option("orientation-requested", text("3")),
        option("landscape", text("false")),
        option("pdfAutoRotate", text("true")),
    };
}

QString optionsText(const PrintOptions& options) {
    QStringList parts;
    for (const PrintOption& option : options)
        parts.append(option.name + QLatin1Char('=') + option.value);
    return parts.join(QStringLiteral(", "));
}

int submitJob(const QString& printerName, const QString& pdfPath, int copies, const PrintOptions& options,
              const QString& title) {
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const PrintOption& option : options)
        count = cupsAddOption(option.name.toUtf8().constData(), option.value.toUtf8().constData(), count,
                              &cupsOptions);
    if (copies > 1)
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &cupsOptions);
    const QByteArray printer = printerName.toUtf8();
    const QByteArray path = pdfPath.toUtf8();
    const QByteArray titleBytes = title.toUtf8();
    const int jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.constData(), path.constData(),
                                     titleBytes.constData(), count, cupsOptions);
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

QCoro::Task<int> printFile(QString printerName, QString pdfPath, int copies, PrintOptions options,
                           QString title) {
    auto work = [printerName, pdfPath, copies, options, title] {
        return submitJob(printerName, pdfPath, copies, options, title);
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
