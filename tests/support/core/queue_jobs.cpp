/*
 * Lists job ids from the CUPS server and keeps those whose spooled document a test recognises. A
 * test takes highestJobId before printing and later passes it to jobsSince as sinceId;
 * firstPageWidthWithin serves as a ready-made document filter.
 */
#include "queue_jobs.h"

#include "cups_test_server.h"
#include "pdf/opened_pdf.h"
#include "pdf/page_size.h"

#include <cups/cups.h>

namespace CupsTestServer {

int highestJobId() {
    cups_job_t* jobs = nullptr;
    // A null destination with CUPS_WHICHJOBS_ALL lists the jobs of every queue, finished ones
    // included.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int highest = 0;
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return highest;
}

QList<int> jobsSince(const QString& queue, int sinceId,
                     const std::function<bool(const QByteArray&)>& belongsToTest) {
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        // Ids at or below the mark were issued before the test began printing.
        if (jobs[i].id <= sinceId)
            continue;
        const std::optional<QByteArray> document = spooledDocument(jobs[i].id);
        // Jobs whose spooled document cannot be fetched are skipped.
        if (document && belongsToTest(*document))
            ids.append(jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    return ids;
}

bool firstPageWidthWithin(const QByteArray& pdf, double minWidth, double maxWidth) {
    try {
        // A PDF that cannot be parsed throws and counts as not within the range.
        OpenedPdf opened = OpenedPdf::fromBytes(pdf, QStringLiteral("spooled job"));
        if (opened.pageCount() < 1)
            return false;
        const double width = PdfEngine::pageSize(opened, 0).width;
        return width >= minWidth && width <= maxWidth;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace CupsTestServer
