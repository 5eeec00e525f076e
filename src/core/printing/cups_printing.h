#pragma once

#include "printer.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The printing layer over libcups. The server is the one libcups is pointed at
// (CUPS_SERVER, client.conf, else the local scheduler).
namespace CupsPrinting {

// Every job carries this title.
inline const QString jobTitle = QStringLiteral("Tavrel Velquist");

struct PrintOption {
    QString name;
    QString value;

    bool operator==(const PrintOption& other) const { return name == other.name && value == other.value; }
};
using PrintOptions = QList<PrintOption>;

// The options of a true-size job: the paper by its table name, no fitting, no
// scaling. Both print screens and the command line send exactly these.
PrintOptions trueSizeOptions(const QString& paperName);

// The printers the server knows, in the server's order (by name). Blocks until
// the server has answered. An empty list is a server without printers; a server
// that cannot be reached throws PrintError with libcups's text.
PrinterList listPrinters();

// The device behind the queue: its device URI and make and model as the
// server reports them. A queue the server does not know, or a server that
// cannot be reached, gives an identity of the name alone. Blocks on the server.
PrinterIdentity printerIdentity(const QString& printerName);

// The unprintable strip along each edge of a paper, in millimetres.
struct MediaMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The margins the queue reports for the paper (a PageSize name such as "A4");
// nothing when it reports none or the paper is not among its media. Blocks.
std::optional<MediaMargins> printableMargins(const QString& printerName, const QString& paperName);

// When the queue reports the media it offers and `paperName` (a PageSize name
// such as "Letter" or "A4") is not among them, a message naming paper and
// printer; otherwise nothing (also when the queue reports no media at all).
// Blocks on the server.
std::optional<QString> paperNotOffered(const QString& printerName, const QString& paperName);

// Submits the whole file as one job and returns the server's job id. Adds
// "copies" when `copies` is above 1; the options go in their order. A "PageSize"
// option is first checked against the queue's media (paperNotOffered). Blocks:
// call it from a worker thread. Throws PrintError with the server's text.
int submitJob(const QString& printerName, const QString& pdfPath, int copies, const PrintOptions& options);

// submitJob on the printing layer's own worker thread; completes on the calling
// thread's event loop with the job id once the server has accepted the job.
QCoro::Task<int> printFile(QString printerName, QString pdfPath, int copies, PrintOptions options);

} // namespace CupsPrinting
