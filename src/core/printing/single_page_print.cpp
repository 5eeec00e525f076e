#include "single_page_print.h"

#include "library/path_utils.h"
#include "models/action_log_entry.h"
#include "pdf/crop_and_place.h"
#include "pdf/layer_application.h"
#include "pdf/page_size.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "print_submission.h"
#include "services/api_service.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"
#include "utils/number_format.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace {

// The choice a job prints; a file that cannot be read fails in the step that reads it next.
std::optional<LayerChoice> layersToPrint(const QString& file, const std::optional<LayerChoice>& chosen) {
    try {
        return PdfEngine::layersToPrint(file, chosen);
    } catch (const PdfError&) {
        return chosen;
    }
}

} // namespace

nlohmann::ordered_json SinglePagePrintJob::logDetails() const {
    nlohmann::ordered_json details;
    details["printer"] = printer.toStdString();
    details["paper_size"] = paperSize.toStdString();
    details["width"] = selectionWidth;
    details["height"] = selectionHeight;
    details["landscape"] = isLandscape;
    details["copies"] = copies;
    return details;
}

namespace SinglePagePrint {

std::optional<QString> copiesProblem(int copies) {
    if (copies < 1)
        return QStringLiteral("Please enter at least 1 copy.");
    return std::nullopt;
}

QCoro::Task<Result> run(SinglePagePrintJob job, bool logAction) {
    Result result;
    // No choice made: the document's default configuration, as the viewer shows it.
    // Read off this thread. The work is bound to a local before the co_await: g++ 12 destroys a
    // temporary argument in a co_await expression twice, and this lambda's copy of the choice
    // shares its list with the viewer's and the screen's (an extra release frees it under them).
    auto readLayers = [file = job.pdfFile, chosen = job.layers] { return layersToPrint(file, chosen); };
    job.layers = co_await PrintStep::offThread<std::optional<LayerChoice>>(
        std::move(readLayers), QStringLiteral("reading the document's layers"));
    auto crop = [job] {
        // The page as it was when Print was pressed, in a copy of its own: the
        // viewer rewrites its one-page file for the next Current Page.
        QString source = job.pdfFile;
        if (!job.pageBytes.isEmpty())
            source = writeTimestampedPdf(job.outputFolder, QStringLiteral("page_"), job.pageBytes);
        QString path;
        try {
            path = PdfEngine::createCroppedPdf(source, job.isLandscape, job.selectionWidth,
                                               job.selectionHeight, job.outputFolder, job.pageIndex);
        } catch (...) {
            if (source != job.pdfFile)
                QFile::remove(source);
            throw;
        }
        if (source != job.pdfFile)
            QFile::remove(source);
        // Harmless when the page already carries the choice; needed when it does not.
        if (job.layers)
            PdfEngine::applyLayerChoiceToFile(path, *job.layers);
        return path;
    };
    result.croppedPath = co_await PrintStep::offThread<QString>(
        std::move(crop), QStringLiteral("building the cropped document"));
    Diagnostics::write(QStringLiteral("Cropped PDF path: ") + result.croppedPath);
    if (!QFileInfo::exists(result.croppedPath)) {
        Diagnostics::write(QStringLiteral("ERROR: Cropped PDF not found"));
        result.croppedMissing = true;
        co_return result;
    }

    const QString croppedPath = result.croppedPath;
    auto place = [job, croppedPath] {
        const QString path = PdfEngine::placeOnPaper(
            croppedPath, job.paperWidth * 72.0, job.paperHeight * 72.0, job.isLandscape, job.outputFolder);
        if (job.layers)
            PdfEngine::applyLayerChoiceToFile(path, *job.layers);
        return path;
    };
    result.paperPath =
        co_await PrintStep::offThread<QString>(std::move(place), QStringLiteral("placing the area on paper"));
    Diagnostics::write(QStringLiteral("Paper PDF path: ") + result.paperPath);

    const QString paperPath = result.paperPath;
    auto readSize = [paperPath] {
        const PageInfo info = PdfEngine::getPdfInfo(paperPath);
        return formatNumber(info.width) + QStringLiteral(" x ") + formatNumber(info.height);
    };
    const QString size = co_await PrintStep::offThread<QString>(std::move(readSize),
                                                                QStringLiteral("reading the paper document"));
    Diagnostics::write(QStringLiteral("PDF to print: ") + size + QStringLiteral(" inches"));

    if (job.layers)
        Diagnostics::write(job.layers->printedLine());
    PrintSubmission::Request request;
    request.document = result.paperPath; // stays as built; a calibrated printer gets a corrected copy
    request.printer = job.printer;
    request.paperSize = job.paperSize;
    request.copies = job.copies;
    request.useCalibration = job.useCalibration;
    if (logAction)
        request.action = PrintSubmission::ActionRecord{QString::fromLatin1(Actions::printSingle),
                                                       job.documentId, job.logDetails()};
    try {
        const PrintSubmission::Outcome outcome = co_await PrintSubmission::submit(std::move(request));
        result.jobId = outcome.jobId;
        result.calibration = outcome.calibration;
    } catch (...) {
        throw SinglePagePrintFailure(failureText(std::current_exception()),
                                     QStringLiteral("submitting the job"));
    }
    co_return result;
}

QCoro::Task<TiledPrint::Result> runTiled(TiledPrintJob job, std::optional<LayerChoice> layers,
                                         bool logAction) {
    // No choice made: the document's default configuration, as the viewer shows it. The
    // sheets are cut from a copy of the page that shows only those layers.
    struct Layered {
        QString copy; // empty for a document without layers
        std::optional<LayerChoice> layers;
    };
    auto layered = [source = job.pdfFile, folder = job.outputFolder, chosen = layers] {
        Layered out;
        out.layers = layersToPrint(source, chosen);
        if (!out.layers)
            return out;
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw PdfError(QStringLiteral("Cannot read %1: %2").arg(source, file.errorString()));
        out.copy = writeTimestampedPdf(folder, QStringLiteral("layers_"),
                                       PdfEngine::applyLayerChoice(file.readAll(), *out.layers));
        return out;
    };
    const Layered chosen =
        co_await PrintStep::offThread<Layered>(std::move(layered), QStringLiteral("choosing the layers"));
    if (!chosen.layers)
        co_return co_await TiledPrint::run(std::move(job), logAction);
    job.pdfFile = chosen.copy;
    job.temporaries.append(chosen.copy); // removed by the submission, or below when the build fails
    TiledPrint::Result result;
    try {
        result = co_await TiledPrint::run(std::move(job), logAction);
    } catch (...) {
        QFile::remove(chosen.copy);
        throw;
    }
    Diagnostics::write(chosen.layers->printedLine());
    co_return result;
}

} // namespace SinglePagePrint
