#pragma once

#include "cups_printing.h"
#include "pdf/scale_correction.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A true-size job with the printer's stored scale correction applied to the
// document it sends. The document itself (the paper document, the
// selected-pages document) is left as it is: the correction goes into a copy,
// "calibrated_<ms>.pdf" beside it, which is removed once the server has it. A
// printer without a stored correction gets the document itself.
namespace CalibrationJob {

// The console line written when a correction is applied.
QString appliedLine(const QString& printer, const QString& paperSize, const ScaleCorrection& correction);

// The corrected copy of `pdfPath` written beside it; returns its path. Blocks.
// Throws PdfError.
QString writeCorrectedCopy(const QString& pdfPath, const ScaleCorrection& correction);

struct Submitted {
    int jobId = 0;
    std::optional<ScaleCorrection> correction; // the one applied, if any
};

// Looks up the correction of `printer` for `paperSize` (unless `useCalibration`
// is false), writes the corrected copy and its console line, and submits it
// with the true-size options of `paperSize`. Blocks: for the command line.
// Throws PrintError or PdfError.
Submitted submitJob(const QString& printer, const QString& pdfPath, int copies, const QString& paperSize,
                    bool useCalibration = true);

// The same without blocking: the look-up and the copy are made off this
// thread, the job goes through CupsPrinting::printFile. For the print flows.
QCoro::Task<Submitted> printFile(QString printer, QString pdfPath, int copies, QString paperSize);

} // namespace CalibrationJob
