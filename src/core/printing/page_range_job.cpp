/*
 * Checks the range against the document's page count, builds the selected-pages file, narrows it
 * to the chosen layers and submits it, returning the server's job id; the file is cleaned up by
 * the submission or, on a layer failure, here.
 */
#include "page_range_job.h"

#include "pdf/layer_application.h"
#include "pdf/page_size.h"
#include "pdf/selected_pages.h"
#include "print_submission.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"

#include <QFile>

namespace PageRangeJob {

QCoro::Task<int> print(QString file, PageRange range, QString printer, QString paperSize, int copies,
                       QString outputFolder, std::optional<LayerChoice> layers, bool useCalibration) {
    const int count = PdfEngine::pageCount(file);
    // Same rule as the print screen: with a 5-page document, 4 to 6 fails because 6 > 5, and 1 to
    // 11 fails because it spans 11 pages.
    if (!PageRangePrint::isValidRange(range.from, range.to, count))
        throw AppError(QStringLiteral("Pages %1 to %2 are not a range of 1 to %3 pages of a document of %4 "
                                      "page(s).")
                           .arg(range.from)
                           .arg(range.to)
                           .arg(PageRangePrint::maxPages)
                           .arg(count));
    const QString document = PdfEngine::generateSelectedPagesPdf(file, range.from, range.to, outputFolder);
    // Until the request owns the file, a failure while applying layers would leave it behind, so
    // it is removed before rethrowing.
    try {
        // No choice made: the document's default configuration, as the viewer shows it.
        if (const std::optional<LayerChoice> printed = PdfEngine::applyLayerChoiceToFile(document, layers))
            Diagnostics::write(printed->printedLine());
    } catch (...) {
        QFile::remove(document);
        throw;
    }
    PrintSubmission::Request request;
    request.document = document;
    request.printer = printer;
    request.paperSize = paperSize;
    request.copies = copies;
    request.useCalibration = useCalibration;
    // Listed as a temporary, the file's deletion passes to the submission together with the
    // request.
    request.temporaries = {document}; // made for this job only
    co_return (co_await PrintSubmission::submit(std::move(request))).jobId;
}

} // namespace PageRangeJob
