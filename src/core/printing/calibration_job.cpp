/*
 * Sends a PDF to a CUPS queue with the printer's stored scale correction applied to a temporary
 * copy. prepare looks the correction up and, when there is one, writes the corrected copy.
 * submitJob does that on the calling thread and submits through the blocking
 * CupsPrinting::submitJob. printFile runs prepare on a QtConcurrent thread and awaits
 * CupsPrinting::printFile. Both write the console line before submitting and remove the copy
 * whether submission succeeds or throws; without a correction the original path is sent and
 * nothing is removed.
 */
#include "calibration_job.h"

#include "calibration_store.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace CalibrationJob {
namespace {

// The path equals the input path exactly when correction is empty, which is why every removal
// below is guarded by the correction and not by the path.
struct Prepared {
    QString path; // what to send
    std::optional<ScaleCorrection> correction;
};

// Blocking: the look-up on the print server and the corrected copy.
Prepared prepare(const QString& printer, const QString& pdfPath, const QString& paperSize) {
    // The path starts as the original, so a printer without a stored correction sends the document
    // itself.
    Prepared prepared{pdfPath, CalibrationStore::correctionFor(printer, paperSize)};
    if (prepared.correction)
        prepared.path = writeCorrectedCopy(pdfPath, *prepared.correction);
    return prepared;
}

} // namespace

QString appliedLine(const QString& printer, const QString& paperSize, const ScaleCorrection& correction) {
    return QStringLiteral("Printer calibration applied for %1 on %2: across=%3, along=%4")
        .arg(printer, paperSize, formatNumber(correction.across), formatNumber(correction.along));
}

QString writeCorrectedCopy(const QString& pdfPath, const ScaleCorrection& correction) {
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfError(QStringLiteral("Cannot read %1: %2").arg(pdfPath, file.errorString()));
    // The whole source is read into memory and the corrected bytes go to a new calibrated_ file in
    // the source's folder; the source file is not written.
    const QByteArray corrected = PdfEngine::applyScaleCorrection(file.readAll(), correction);
    return writeTimestampedPdf(QFileInfo(pdfPath).absolutePath(), QStringLiteral("calibrated_"), corrected);
}

Submitted submitJob(const QString& printer, const QString& pdfPath, int copies, const QString& paperSize,
                    bool useCalibration) {
    // With useCalibration false the store is never consulted and the original path is sent.
    Prepared prepared{pdfPath, std::nullopt};
    if (useCalibration)
        prepared = prepare(printer, pdfPath, paperSize);
    if (prepared.correction)
        Diagnostics::write(appliedLine(printer, paperSize, *prepared.correction));
    // jobId stays 0 until the server accepts the job; the correction is returned so the caller can
    // report it.
    Submitted submitted{0, prepared.correction};
    try {
        submitted.jobId =
            CupsPrinting::submitJob(printer, prepared.path, copies, CupsPrinting::trueSizeOptions(paperSize));
    } catch (...) {
        if (prepared.correction)
            QFile::remove(prepared.path);
        throw;
    }
    if (prepared.correction)
        QFile::remove(prepared.path); // the server has its own copy now
    return submitted;
}

// Parameters are taken by value so they stay alive across the coroutine's suspensions.
QCoro::Task<Submitted> printFile(QString printer, QString pdfPath, int copies, QString paperSize) {
    auto work = [printer, pdfPath, paperSize] { return prepare(printer, pdfPath, paperSize); };
    QFuture<Prepared> future = QtConcurrent::run(std::move(work));
    Prepared prepared;
    try {
        prepared = co_await future;
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw PdfError(QStringLiteral("The printer's calibration could not be applied."));
    }
    if (prepared.correction)
        Diagnostics::write(appliedLine(printer, paperSize, *prepared.correction));
    Submitted submitted{0, prepared.correction};
    const CupsPrinting::PrintOptions options = CupsPrinting::trueSizeOptions(paperSize);
    try {
        submitted.jobId = co_await CupsPrinting::printFile(printer, prepared.path, copies, options);
    } catch (...) {
        if (prepared.correction)
            QFile::remove(prepared.path);
        throw;
    }
    if (prepared.correction)
        QFile::remove(prepared.path);
    co_return submitted;
}

} // namespace CalibrationJob
