/*
 * Builds and submits a print of one page area spread across several sheets. layoutFor reads the
 * page's displayed size, clamps the requested area to it and computes the tile layout on the paper
 * with the given margins. build opens the page again and renders the tiled PDF with a caption. run
 * fills in missing margins from the print server, builds the document off the calling thread and
 * writes it as a tiles_ file. It then logs the layout, submits the file through PrintSubmission
 * and turns any submission failure into SinglePagePrintFailure.
 */
#include "tiled_print.h"

#include "models/action_log_entry.h"
#include "print_submission.h"

#include "pdf/opened_pdf.h"
#include "pdf/page_geometry.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "printers.h"
#include "services/api_service.h"
#include "single_page_print.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"
#include "utils/number_format.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace {

// Job sizes are in inches and layouts in PDF points, so a Letter sheet 8.5 in wide becomes 612 pt.
constexpr double pointsPerInch = 72.0;

} // namespace

// ordered_json keeps insertion order, so the keys go out as printer, paper_size, width, height,
// landscape, copies, sheets.
nlohmann::ordered_json TiledPrintJob::logDetails(double width, double height, bool landscape,
                                                 int sheets) const {
    nlohmann::ordered_json details;
    details["printer"] = printer.toStdString();
    details["paper_size"] = paperSize.toStdString();
    details["width"] = width;
    details["height"] = height;
    details["landscape"] = landscape;
    details["copies"] = copies;
    details["sheets"] = sheets;
    return details;
}

namespace TiledPrint {

// An unknown paper name throws before the PDF file is opened.
Tiling::TileLayout layoutFor(const TiledPrintJob& job, const Tiling::PaperMargins& margins) {
    const std::optional<PaperSize> paper = findPaperSize(job.paperSize);
    if (!paper)
        throw PdfError(QStringLiteral("Unknown paper size \"%1\"").arg(job.paperSize));
    OpenedPdf source = OpenedPdf::readFile(job.pdfFile);
    const PageGeometry geometry = withPdfErrors([&] { return PageGeometry::of(source.page(job.pageIndex)); });
    // The displayed size is used because the area is measured on the page as the screen shows it.
    const double pageWidth = geometry.displayedWidth();
    const double pageHeight = geometry.displayedHeight();
    // The area may be as large as the page, not larger.
    const double width = job.areaWidth > 0 ? std::min(job.areaWidth * pointsPerInch, pageWidth) : pageWidth;
    const double height =
        job.areaHeight > 0 ? std::min(job.areaHeight * pointsPerInch, pageHeight) : pageHeight;
    return Tiling::TileLayout::compute(width, height, paper->width * pointsPerInch,
                                       paper->height * pointsPerInch, margins, job.settings);
}

// Opens the file a second time, since layoutFor keeps its own copy. The caption's page number is
// 1-based, so pageIndex 0 is labelled page 1.
Built build(const TiledPrintJob& job, const Tiling::PaperMargins& margins) {
    const Tiling::TileLayout layout = layoutFor(job, margins);
    OpenedPdf source = OpenedPdf::readFile(job.pdfFile);
    PdfEngine::TileCaption caption{job.documentName, job.pageIndex + 1, job.date};
    return Built{PdfEngine::buildTiledPdf(source, job.pageIndex, layout, job.settings, caption), layout};
}

QCoro::Task<Result> run(TiledPrintJob job, bool logAction) {
    Result result;
    // Margins passed by the screen are used unchanged. Otherwise marginsOrMinimum gives the
    // reported margins, or the 5 mm minimum when the queue reports none or did not answer.
    if (!job.margins) // the cached answer when the screen has it; asked with a time-out otherwise
        job.margins = Printers::marginsOrMinimum(co_await Printers::queueInfo(job.printer, job.paperSize));
    // The job is captured by value after the margins are filled in above, so the worker thread has
    // its own copy and the dereference below cannot be empty.
    auto make = [job] {
        const Tiling::PaperMargins margins = *job.margins;
        Built built = build(job, margins);
        Result made;
        made.tiledPath = writeTimestampedPdf(job.outputFolder, QStringLiteral("tiles_"), built.pdf.bytes);
        made.sheets = built.pdf.sheetCount();
        made.columns = built.layout.columns();
        made.rows = built.layout.rows();
        made.landscape = built.layout.landscape();
        // The layout's area is converted back to inches (612 pt gives 8.5), so a job that gave 0
        // reports the size actually printed.
        made.areaWidth = built.layout.areaWidth() / pointsPerInch;
        made.areaHeight = built.layout.areaHeight() / pointsPerInch;
        return made;
    };
    // The whole result is replaced here; jobId and calibration keep their defaults until the
    // submission succeeds.
    result =
        co_await PrintStep::offThread<Result>(std::move(make), QStringLiteral("building the tiled document"));
    Diagnostics::write(QStringLiteral("Tiled PDF path: ") + result.tiledPath);
    Diagnostics::write(
        QStringLiteral("Tiles: %1 sheets (%2 x %3) on %4 paper, %5")
            .arg(result.sheets)
            .arg(result.columns)
            .arg(result.rows)
            .arg(job.paperSize, result.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")));

    PrintSubmission::Request request;
    request.document = result.tiledPath; // stays as built; a calibrated printer gets a corrected copy
    request.printer = job.printer;
    request.paperSize = job.paperSize;
    request.copies = job.copies;
    request.useCalibration = job.useCalibration;
    // Handing over the temporaries lets the submission delete a layers_ copy once the job has been
    // sent.
    request.temporaries = job.temporaries;
    if (logAction)
        request.action = PrintSubmission::ActionRecord{
            QString::fromLatin1(Actions::printSingle), job.documentId,
            job.logDetails(result.areaWidth, result.areaHeight, result.landscape, result.sheets)};
    try {
        const PrintSubmission::Outcome outcome = co_await PrintSubmission::submit(std::move(request));
        result.jobId = outcome.jobId;
        result.calibration = outcome.calibration;
    } catch (...) {
        // Every exception from the submission becomes a SinglePagePrintFailure tagged with this
        // step's name.
        throw SinglePagePrintFailure(failureText(std::current_exception()),
                                     QStringLiteral("submitting the job"));
    }
    co_return result;
}

} // namespace TiledPrint
