#pragma once

#include "cups_printing.h"
#include "pdf/scale_correction.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// The one way a document reaches a printer. Every job (a single page, several
// sheets, a page range, the calibration sheet, the command line) hands its
// finished document here: the printer's stored scale correction is applied
// once, into a "calibrated_<ms>.pdf" copy beside the document; the job goes out
// with the true-size options on the printing layer's worker; the copies made
// for the job are removed; the console lines are written; and the action is
// reported. The document itself is left as it is.
namespace PrintSubmission {

// The record reported to the action log once the server has the job.
struct ActionRecord {
    QString action; // "PRINT_SINGLE", "PRINT_MULTIPLE"
    QString documentId;
    nlohmann::ordered_json details;
};

struct Request {
    QString document; // the PDF to send
    QString printer;
    QString paperSize; // table name, also the PageSize option
    int copies = 1;
    QString title = CupsPrinting::jobTitle;
    // Apply the printer's stored correction for the paper (a calibration
    // sheet is sent as drawn).
    bool useCalibration = true;
    // Copies made for this job only (a layers_ or calibration_ file, the
    // command line's selected pages): removed once the server has the job or
    // the job failed. Never the cropped_ and paper_ files.
    QStringList temporaries;
    std::optional<ActionRecord> action;
};

struct Outcome {
    int jobId = 0;
    std::optional<ScaleCorrection> calibration; // the correction applied, if any
};

// The console line of an applied correction.
QString appliedLine(const QString& printer, const QString& paperSize, const ScaleCorrection& correction);

// Submits the request. Throws PrintError (refused, paper not offered) or
// PdfError (the corrected copy could not be written); a failed report only
// reaches the console ("Errore nel logAction: ").
QCoro::Task<Outcome> submit(Request request);

} // namespace PrintSubmission
