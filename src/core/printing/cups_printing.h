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

// The options of every job: the paper by its table name and, stated
// explicitly, every option that changes where, how large, how turned or how
// many of the document's pages print. The print server fills each option a
// job leaves out from the queue's own defaults, and the PDF filter applies
// them: a queue set to two pages a sheet or landscape would otherwise shrink
// or turn a true-size job. Pages keep their own orientation: the filter's
// automatic rotation turns a landscape page onto the upright sheet.
// "scaling" and "natural-scaling" are left out: the PDF filter ignores them.
PrintOptions trueSizeOptions(const QString& paperName);

// "PageSize=Letter, fit-to-page=false, ...": the options as the console shows them.
QString optionsText(const PrintOptions& options);

// Submits the whole file as one job under `title` and returns the server's job
// id. Adds "copies" when `copies` is above 1; the options go in their order.
// Blocks: call it from a worker thread. Throws PrintError with the server's text.
int submitJob(const QString& printerName, const QString& pdfPath, int copies, const PrintOptions& options,
              const QString& title = jobTitle);

// submitJob on the printing layer's own worker thread; completes on the calling
// thread's event loop with the job id once the server has accepted the job.
QCoro::Task<int> printFile(QString printerName, QString pdfPath, int copies, PrintOptions options,
                           QString title = jobTitle);

} // namespace CupsPrinting
