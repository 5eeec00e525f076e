/*
 * Keeps the shown calibration in step with the printer and paper that the screen sets. Setting
 * either starts load, which awaits the queue's identity, reads the stored correction and redraws;
 * m_request numbers each load so that only the latest answer is applied. calibrate awaits the
 * queue's margins, prints an uncorrected sheet and opens a CalibrationDialog, whose check and save
 * requests come back to printSheet and save. Each coroutine holds a QPointer to itself and stops
 * after an await if the widget has gone. redraw derives all button, spinner and label state from
 * the member fields.
 */
#include "calibration_controls.h"

#include "calibration_dialog.h"
#include "library/path_utils.h"
#include "pdf/calibration_sheet.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_output.h"
#include "printing/calibration_store.h"
#include "printing/print_step.h"
#include "printing/print_submission.h"
#include "printing/printers.h"
#include "progress_spinner.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"

#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

CalibrationControls::CalibrationControls(QWidget* parent) : QWidget(parent) {
    m_calibrate = new QPushButton(QStringLiteral("Calibrate printer…"));
    m_reset = new QPushButton(QStringLiteral("Reset calibration"));
    m_status = new QLabel;
    m_spinner = new ProgressSpinner(16, 2);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    for (QPushButton* button : {m_calibrate, m_reset})
        button->setCursor(Qt::PointingHandCursor);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_calibrate);
    buttons->addWidget(m_reset);
    buttons->addWidget(m_spinner);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    connect(m_calibrate, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetCalibration(); });
    redraw();
}

CalibrationControls::~CalibrationControls() = default;

CalibrationDialog* CalibrationControls::dialog() const {
    return m_dialog;
}

void CalibrationControls::setPrinter(const QString& printerName) {
    // An unchanged value returns early, so it neither restarts the identity request nor flashes
    // the spinner.
    if (printerName == m_printer)
        return;
    m_printer = printerName;
    refresh();
}

void CalibrationControls::setPaperSize(const QString& paperSize) {
    if (paperSize == m_paperSize)
        return;
    m_paperSize = paperSize;
    refresh();
}

void CalibrationControls::refresh() {
    // The returned task is not kept; load carries on by itself across its awaits.
    load();
}

QCoro::Task<> CalibrationControls::load() {
    QPointer self(this);
    // Each call takes a new number, so an older load whose answer comes back late sees the
    // mismatch and drops it. Example: printer A starts request 1 and printer B starts request 2;
    // if A's answer arrives last, it is ignored.
    const int request = ++m_request;
    const QString printer = m_printer;
    const QString paperSize = m_paperSize;
    std::optional<ScaleCorrection> correction;
    // With no printer the correction simply becomes empty, and nothing is asked.
    if (!printer.isEmpty()) {
        // The spinner appears only when the queue info is not already cached, so a cached printer
        // switches without a flash.
        m_loading = !Printers::cachedQueueInfo(printer, paperSize).has_value();
        redraw();
        const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paperSize);
        if (!self || request != m_request)
            co_return; // another printer or paper was chosen meanwhile
        correction = CalibrationStore::load(queue.identity, paperSize);
    }
    m_loading = false;
    // correctionChanged fires only when the value really differs, so repeated refreshes for the
    // same printer stay silent.
    const std::optional<ScaleCorrection> before = m_correction;
    m_correction = correction;
    redraw();
    if (before != m_correction)
        emit correctionChanged();
}

void CalibrationControls::redraw() {
    const bool hasPaper = findPaperSize(m_paperSize).has_value();
    // Calibrate needs a printer, a paper size found in the table, and neither an identity load nor
    // a calibration start in progress.
    m_calibrate->setEnabled(!m_printer.isEmpty() && hasPaper && !m_loading && !m_calibrating);
    m_reset->setVisible(m_correction.has_value() && !m_loading);
    m_spinner->setVisible(m_loading);
    // While loading, the label is computed as if there were no correction, whatever m_correction
    // still holds from the previous printer.
    const QString text = CalibrationStore::labelText(m_loading ? std::nullopt : m_correction);
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

QCoro::Task<> CalibrationControls::calibrate() {
    const std::optional<PaperSize> paper = findPaperSize(m_paperSize);
    if (m_printer.isEmpty() || !paper || m_calibrating)
        co_return;
    // A press while the dialog is open brings it to the front instead of opening a second one.
    if (m_dialog) {
        m_dialog->raise();
        co_return;
    }
    QPointer self(this);
    const QString printer = m_printer;
    const QString paperSize = m_paperSize;
    // Through redraw, this flag disables the button while the queue info is awaited, so a second
    // press cannot start another sheet.
    m_calibrating = true;
    redraw();
    // The sheet's rulers as long as this printer's printable area allows
    // (asked off this thread; usually cached by now).
    const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paperSize);
    if (!self)
        co_return;
    m_calibrating = false;
    redraw();
    // The margins are kept so that the check sheets from this dialog use the same layout as the
    // sheet printed now.
    const Tiling::PaperMargins margins = Printers::marginsOrMinimum(queue);
    m_margins = margins;
    // The first sheet goes uncorrected, and its task runs on while the dialog opens.
    printSheet(printer, paperSize, std::nullopt);
    // The dialog is parented to this widget and deletes itself on close, which resets the m_dialog
    // QPointer.
    auto* dialog =
        new CalibrationDialog(printer, paperSize, CalibrationSheet::layoutFor(*paper, margins), this);
    m_dialog = dialog;
    // The lambdas capture the printer and paper as they were at the start, so check sheets keep to
    // the dialog's choice.
    connect(dialog, &CalibrationDialog::checkPrintRequested, this,
            [this, printer, paperSize](const ScaleCorrection& c) { printSheet(printer, paperSize, c); });
    connect(dialog, &CalibrationDialog::saveRequested, this,
            [this, printer, paperSize](const ScaleCorrection& c) {
                // The dialog's printer and paper, even if the screen's choice moved meanwhile.
                save(printer, paperSize, c);
            });
    dialog->open();
}

QCoro::Task<> CalibrationControls::save(QString printer, QString paperSize, ScaleCorrection correction) {
    QPointer self(this);
    const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paperSize);
    if (!self)
        co_return;
    // A failure to store becomes a message instead of an exception. refresh runs in both cases and
    // rereads whatever is stored.
    try {
        CalibrationStore::save(queue.identity, paperSize, correction);
        emit message(QStringLiteral("Calibration saved for %1 (%2).").arg(printer, paperSize), 4000);
    } catch (...) {
        emit message(failureText(std::current_exception()), 4000);
    }
    refresh();
}

QCoro::Task<> CalibrationControls::resetCalibration() {
    if (m_printer.isEmpty())
        co_return;
    QPointer self(this);
    const QString printer = m_printer;
    const QString paperSize = m_paperSize;
    const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paperSize);
    if (!self)
        co_return;
    // Clears the stored correction first, so the refresh that follows reads nothing and hides
    // Reset.
    CalibrationStore::reset(queue.identity, paperSize);
    refresh();
    emit message(QStringLiteral("Calibration reset for %1 (%2).").arg(printer, paperSize), 4000);
}

QCoro::Task<> CalibrationControls::printSheet(QString printer, QString paperSize,
                                              std::optional<ScaleCorrection> check) {
    QPointer self(this);
    // m_margins is copied before any await because the build lambda runs on another thread and
    // must not read members.
    const Tiling::PaperMargins margins = m_margins;
    // Runs on PrintStep's pool. It builds the sheet for today's date, applies the check correction
    // if one was given, and writes the PDF under the documents directory, returning its path.
    auto build = [printer, paperSize, check, margins] {
        const std::optional<PaperSize> paper = findPaperSize(paperSize);
        QByteArray sheet = CalibrationSheet::build(*paper, {printer, QDate::currentDate()}, margins);
        if (check)
            sheet = PdfEngine::applyScaleCorrection(sheet, *check);
        return writeTimestampedPdf(appDocumentsDirectory(IfUnavailable::ReturnPath),
                                   QStringLiteral("calibration_"), sheet);
    };
    try {
        QFuture<QString> future = QtConcurrent::run(PrintStep::pool(), std::move(build));
        const QString path = co_await future;
        PrintSubmission::Request request;
        request.document = path;
        request.printer = printer;
        request.paperSize = paperSize;
        request.useCalibration = false; // the sheet measures the printer as it is (a check carries its own)
        request.temporaries = {path};
        const int jobId = (co_await PrintSubmission::submit(std::move(request))).jobId;
        // The diagnostic line is written before the self check, so it is logged even if the
        // controls were destroyed meanwhile.
        Diagnostics::write(
            QStringLiteral("Calibration sheet (%1) sent to %2 on %3, job %4")
                .arg(check ? QStringLiteral("check") : QStringLiteral("uncorrected"), printer, paperSize)
                .arg(jobId));
        if (!self)
            co_return;
        // Only a check sheet clears the dialog's busy state; the first uncorrected sheet never set
        // it.
        if (check && m_dialog)
            m_dialog->setCheckPrinting(false);
        emit message(check ? QStringLiteral("Check sheet sent to %1.").arg(printer)
                           : QStringLiteral("Calibration sheet sent to %1.").arg(printer),
                     4000);
        emit sheetPrinted(jobId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        Diagnostics::write(QStringLiteral("Error during printing: ") + text);
        if (!self)
            co_return;
        if (check && m_dialog)
            m_dialog->setCheckPrinting(false);
        emit message(QStringLiteral("Error during printing: ") + text, 4000);
        emit sheetFailed(text);
    }
}
