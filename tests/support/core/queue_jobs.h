#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Finding one test program's jobs on the private CUPS server, which other test
// programs use at the same time: a queue's job count alone cannot tell whose
// jobs they are, their documents can.
namespace CupsTestServer {

// The highest job id the server has given so far (0 before any job).
int highestJobId();

// The ids of the jobs on `queue` above `sinceId` whose spooled document
// satisfies `belongsToTest`.
QList<int> jobsSince(const QString& queue, int sinceId,
                     const std::function<bool(const QByteArray&)>& belongsToTest);

// True when the first page of the PDF is between `minWidth` and `maxWidth` pt
// wide: tests give their documents page widths nobody else uses.
bool firstPageWidthWithin(const QByteArray& pdf, double minWidth, double maxWidth);

} // namespace CupsTestServer
