#include "tiled_print.h"

#include "calibration_job.h"

#include "pdf/opened_pdf.h"
#include "pdf/page_geometry.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "printer_margins.h"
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

constexpr double pointsPerInch = 72.0;

// Runs blocking work off the user-interface thread and waits for it.
template <typename T, typename Work> QCoro::Task<T> offThread(Work work, QString step) {
    QFuture<T> future = QtConcurrent::run(std::move(work));
    try {
        co_return co_await future;
    } catch (...) {
        throw SinglePagePrintFailure(failureText(std::current_exception()), step);
    }
}

} // namespace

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

Tiling::TileLayout layoutFor(const TiledPrintJob& job, const Tiling::PaperMargins& margins) {
    const std::optional<PaperSize> paper = findPaperSize(job.paperSize);
    if (!paper)
        throw PdfError(QStringLiteral("Unknown paper size \"%1\"").arg(job.paperSize));
    OpenedPdf source = OpenedPdf::readFile(job.pdfFile);
    const PageGeometry geometry = withPdfErrors([&] { return PageGeometry::of(source.page(job.pageIndex)); });
    const double pageWidth = geometry.displayedWidth();
    const double pageHeight = geometry.displayedHeight();
    // The area may be as large as the page, not larger.
    const double width = job.areaWidth > 0 ? std::min(job.areaWidth * pointsPerInch, pageWidth) : pageWidth;
    const double height =
        job.areaHeight > 0 ? std::min(job.areaHeight * pointsPerInch, pageHeight) : pageHeight;
    return Tiling::TileLayout::compute(width, height, paper->width * pointsPerInch,
                                       paper->height * pointsPerInch, margins, job.settings);
}

Built build(const TiledPrintJob& job, const Tiling::PaperMargins& margins) {
    const Tiling::TileLayout layout = layoutFor(job, margins);
    OpenedPdf source = OpenedPdf::readFile(job.pdfFile);
    PdfEngine::TileCaption caption{job.documentName, job.pageIndex + 1, job.date};
    return Built{PdfEngine::buildTiledPdf(source, job.pageIndex, layout, job.settings, caption), layout};
}

QCoro::Task<Result> run(TiledPrintJob job, bool logAction) {
    Result result;
    auto make = [job] {
        const Tiling::PaperMargins margins =
            job.margins ? *job.margins : PrinterMargins::forPaper(job.printer, job.paperSize);
        Built built = build(job, margins);
        Result made;
        made.tiledPath = writeTimestampedPdf(job.outputFolder, QStringLiteral("tiles_"), built.pdf.bytes);
        made.sheets = built.pdf.sheetCount();
        made.columns = built.layout.columns();
        made.rows = built.layout.rows();
        made.landscape = built.layout.landscape();
        made.areaWidth = built.layout.areaWidth() / pointsPerInch;
        made.areaHeight = built.layout.areaHeight() / pointsPerInch;
        return made;
    };
    result = co_await offThread<Result>(std::move(make), QStringLiteral("building the tiled document"));
    Diagnostics::write(QStringLiteral("Tiled PDF path: ") + result.tiledPath);
    Diagnostics::write(
        QStringLiteral("Tiles: %1 sheets (%2 x %3) on %4 paper, %5")
            .arg(result.sheets)
            .arg(result.columns)
            .arg(result.rows)
            .arg(job.paperSize, result.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")));

    const CupsPrinting::PrintOptions options = CupsPrinting::trueSizeOptions(job.paperSize);
    Diagnostics::write(QStringLiteral("CUPS options: PageSize=") + job.paperSize +
                       QStringLiteral(", fit-to-page=false, print-scaling=none"));
    try {
        // The tiles file stays as built; a calibrated printer gets a corrected copy of every sheet.
        if (job.useCalibration) {
            const CalibrationJob::Submitted submitted =
                co_await CalibrationJob::printFile(job.printer, result.tiledPath, job.copies, job.paperSize);
            result.jobId = submitted.jobId;
            result.calibration = submitted.correction;
        } else {
            result.jobId =
                co_await CupsPrinting::printFile(job.printer, result.tiledPath, job.copies, options);
        }
    } catch (...) {
        throw SinglePagePrintFailure(failureText(std::current_exception()),
                                     QStringLiteral("submitting the job"));
    }
    Diagnostics::write(QStringLiteral("Print job %1 accepted by %2").arg(result.jobId).arg(job.printer));

    if (logAction) {
        try {
            co_await ApiService::logAction(
                QStringLiteral("PRINT_SINGLE"), job.documentId,
                job.logDetails(result.areaWidth, result.areaHeight, result.landscape, result.sheets));
        } catch (...) {
            Diagnostics::write(QStringLiteral("Errore nel logAction: ") +
                               failureText(std::current_exception()));
        }
    }
    co_return result;
}

} // namespace TiledPrint
