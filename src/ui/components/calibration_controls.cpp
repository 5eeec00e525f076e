#include "calibration_controls.h"

#include "calibration_dialog.h"
#include "pdf/calibration_sheet.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_output.h"
#include "printing/calibration_store.h"
#include "printing/cups_printing.h"
#include "printing/single_page_print.h"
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
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    for (QPushButton* button : {m_calibrate, m_reset})
        button->setCursor(Qt::PointingHandCursor);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_calibrate);
    buttons->addWidget(m_reset);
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
    const std::optional<ScaleCorrection> before = m_correction;
    m_correction =
        m_printer.isEmpty() ? std::nullopt : CalibrationStore::correctionFor(m_printer, m_paperSize);
    redraw();
    if (before != m_correction)
        emit correctionChanged();
}

void CalibrationControls::redraw() {
    const bool hasPaper = findPaperSize(m_paperSize).has_value();
    m_calibrate->setEnabled(!m_printer.isEmpty() && hasPaper);
    m_reset->setVisible(m_correction.has_value());
    const QString text = CalibrationStore::labelText(m_correction);
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

void CalibrationControls::calibrate() {
    const std::optional<PaperSize> paper = findPaperSize(m_paperSize);
    if (m_printer.isEmpty() || !paper)
        return;
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    // The sheet's rulers as long as this printer's printable area allows.
    CalibrationSheet::Margins margins;
    if (const std::optional<CupsPrinting::MediaMargins> m =
            CupsPrinting::printableMargins(m_printer, m_paperSize))
        margins = CalibrationSheet::Margins{m->left, m->top, m->right, m->bottom};
    m_margins = margins;
    printSheet(m_printer, m_paperSize, std::nullopt);
    auto* dialog =
        new CalibrationDialog(m_printer, m_paperSize, CalibrationSheet::layoutFor(*paper, margins), this);
    m_dialog = dialog;
    const QString printer = m_printer;
    const QString paperSize = m_paperSize;
    connect(dialog, &CalibrationDialog::checkPrintRequested, this,
            [this, printer, paperSize](const ScaleCorrection& c) { printSheet(printer, paperSize, c); });
    connect(dialog, &CalibrationDialog::saveRequested, this,
            [this, printer, paperSize](const ScaleCorrection& c) {
                // The dialog's printer and paper, even if the screen's choice moved meanwhile.
                try {
                    CalibrationStore::save(CupsPrinting::printerIdentity(printer), paperSize, c);
                    emit message(QStringLiteral("Calibration saved for %1 (%2).").arg(printer, paperSize),
                                 4000);
                } catch (...) {
                    emit message(failureText(std::current_exception()), 4000);
                }
                refresh();
            });
    dialog->open();
}

void CalibrationControls::resetCalibration() {
    if (m_printer.isEmpty())
        return;
    CalibrationStore::reset(CupsPrinting::printerIdentity(m_printer), m_paperSize);
    refresh();
    emit message(QStringLiteral("Calibration reset for %1 (%2).").arg(m_printer, m_paperSize), 4000);
}

QCoro::Task<> CalibrationControls::printSheet(QString printer, QString paperSize,
                                              std::optional<ScaleCorrection> check) {
    QPointer self(this);
    const CalibrationSheet::Margins margins = m_margins;
    auto build = [printer, paperSize, check, margins] {
        const std::optional<PaperSize> paper = findPaperSize(paperSize);
        QByteArray sheet = CalibrationSheet::build(*paper, {printer, QDate::currentDate()}, margins);
        if (check)
            sheet = PdfEngine::applyScaleCorrection(sheet, *check);
        return writeTimestampedPdf(SinglePagePrint::documentsFolder(), QStringLiteral("calibration_"), sheet);
    };
    try {
        QFuture<QString> future = QtConcurrent::run(std::move(build));
        const QString path = co_await future;
        const CupsPrinting::PrintOptions options = CupsPrinting::trueSizeOptions(paperSize);
        int jobId = 0;
        try {
            jobId = co_await CupsPrinting::printFile(printer, path, 1, options);
        } catch (...) {
            QFile::remove(path);
            throw;
        }
        QFile::remove(path); // the server has it
        Diagnostics::write(
            QStringLiteral("Calibration sheet (%1) sent to %2 on %3, job %4")
                .arg(check ? QStringLiteral("check") : QStringLiteral("uncorrected"), printer, paperSize)
                .arg(jobId));
        if (!self)
            co_return;
        emit message(check ? QStringLiteral("Check sheet sent to %1.").arg(printer)
                           : QStringLiteral("Calibration sheet sent to %1.").arg(printer),
                     4000);
        emit sheetPrinted(jobId);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        Diagnostics::write(QStringLiteral("Error during printing: ") + text);
        if (!self)
            co_return;
        emit message(QStringLiteral("Error during printing: ") + text, 4000);
        emit sheetFailed(text);
    }
}
