/*
 * Sends a finished PDF to a printer. The order is: check that the queue offers the paper,
 * optionally write a scale-corrected copy on the print pool, submit with the true-size options,
 * then delete the job's temporary files. Deletion happens whether submission succeeded or threw.
 * Only after the server has accepted the job is the action reported to the API. A failure to
 * report is written to the diagnostics console and does not fail the submission.
 */
#include "print_submission.h"

#include "calibration_store.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "print_error.h"
#include "print_step.h"
#include "printers.h"
#include "services/api_service.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"
#include "utils/number_format.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace PrintSubmission {
namespace {

// The corrected copy is written into the directory of the source PDF, with a "calibrated_" prefix.
// An unreadable source throws PdfError naming the path and the file error.
QString writeCorrectedCopy(const QString& pdfPath, const ScaleCorrection& correction) {
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfError(QStringLiteral("Cannot read %1: %2").arg(pdfPath, file.errorString()));
    const QByteArray corrected = PdfEngine::applyScaleCorrection(file.readAll(), correction);
    return writeTimestampedPdf(QFileInfo(pdfPath).absolutePath(), QStringLiteral("calibrated_"), corrected);
}

void removeAll(const QStringList& paths) {
    for (const QString& path : paths)
        QFile::remove(path); // a copy that cannot be removed is left; nothing reads it again
}

} // namespace

QString appliedLine(const QString& printer, const QString& paperSize, const ScaleCorrection& correction) {
    return QStringLiteral("Printer calibration applied for %1 on %2: across=%3, along=%4")
        .arg(printer, paperSize, formatNumber(correction.across), formatNumber(correction.along));
}

QCoro::Task<Outcome> submit(Request request) {
    Outcome outcome;
    // The list is a working copy, so a corrected copy made during this job can be added and
    // removed with the caller's files.
    QStringList temporaries = request.temporaries;
    try {
        // Asked on a lookup thread, cached: a slow server holds neither the window nor the worker.
        const Printers::QueueInfo queue = co_await Printers::queueInfo(request.printer, request.paperSize);
        // Thrown before any copy is written, so an unsupported paper costs no PDF work.
        if (queue.paperProblem)
            throw PrintError(*queue.paperProblem);
        QString path = request.document;
        // Only a stored correction that actually changes the scale leads to a copy. Without one,
        // the original document is sent.
        if (request.useCalibration) {
            if (std::optional<ScaleCorrection> correction =
                    CalibrationStore::load(queue.identity, request.paperSize);
                correction && !correction->isIdentity()) {
                const ScaleCorrection applied = *correction;
                // The worker lambda captures the document path and the correction by value, so it
                // holds no reference to this coroutine's frame.
                auto write = [document = request.document, applied] {
                    return writeCorrectedCopy(document, applied);
                };
                QFuture<QString> copying = QtConcurrent::run(PrintStep::pool(), std::move(write));
                try {
                    path = co_await copying;
                } catch (const QUnhandledException& wrapped) {
                    if (wrapped.exception())
                        std::rethrow_exception(wrapped.exception());
                    throw PdfError(QStringLiteral("The printer's calibration could not be applied."));
                }
                // Added only after the copy exists, so a failed write leaves nothing extra to
                // remove.
                temporaries.append(path);
                outcome.calibration = applied;
                Diagnostics::write(appliedLine(request.printer, request.paperSize, applied));
            }
        }
        const CupsPrinting::PrintOptions options = CupsPrinting::trueSizeOptions(request.paperSize);
        QString line = QStringLiteral("CUPS options: ") + CupsPrinting::optionsText(options);
        // The copies count appears on the console line only when more than one copy is printed.
        if (request.copies > 1)
            line += QStringLiteral(", copies=%1").arg(request.copies);
        Diagnostics::write(line);
        outcome.jobId =
            co_await CupsPrinting::printFile(request.printer, path, request.copies, options, request.title);
    } catch (...) {
        // Every failure path, from the queue lookup to submission, removes the job's temporaries
        // before the exception propagates.
        removeAll(temporaries);
        throw;
    }
    removeAll(temporaries); // the server has its own copy now
    Diagnostics::write(QStringLiteral("Print job %1 accepted by %2").arg(outcome.jobId).arg(request.printer));

    // The report is sent only after the job is accepted and the temporaries are removed. Its
    // failure is logged, and the outcome is still returned.
    if (request.action) {
        try {
            co_await ApiService::logAction(request.action->action, request.action->documentId,
                                           request.action->details);
        } catch (...) {
            Diagnostics::write(QStringLiteral("Errore nel logAction: ") +
                               failureText(std::current_exception()));
        }
    }
    co_return outcome;
}

} // namespace PrintSubmission
