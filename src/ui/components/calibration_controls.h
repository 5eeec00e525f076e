#pragma once

#include "pdf/calibration_sheet.h"
#include "pdf/scale_correction.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CalibrationDialog;
class QLabel;
class QPushButton;

// The printer calibration controls of a print screen, for beside its printer
// drop-down: "Calibrate printer…" (prints the calibration sheet on the chosen
// printer and paper with the true-size options, then opens CalibrationDialog),
// the active correction ("Calibrated: across 99.2 %, along 100.4 %", nothing
// without one) and "Reset calibration". The screen tells it the printer and
// paper; it stores and reads the corrections itself (CalibrationStore).
class CalibrationControls : public QWidget {
    Q_OBJECT
public:
    explicit CalibrationControls(QWidget* parent = nullptr);
    ~CalibrationControls() override;

    // The queue name of the chosen printer; empty for none (the button is then disabled).
    void setPrinter(const QString& printerName);
    // The paper's table name ("A4", "Letter", ...).
    void setPaperSize(const QString& paperSize);
    const QString& printer() const { return m_printer; }
    const QString& paperSize() const { return m_paperSize; }

    // The stored correction for the printer and paper, as last read.
    const std::optional<ScaleCorrection>& correction() const { return m_correction; }
    // Reads the stored correction again (after a change made elsewhere). The
    // queue's identity is asked off the user-interface thread; until it has
    // arrived the controls show a small spinner and their buttons wait.
    void refresh();
    // The identity of the current printer has not arrived yet.
    bool isLoading() const { return m_loading; }

    QPushButton* calibrateButton() const { return m_calibrate; }
    QPushButton* resetButton() const { return m_reset; }
    QLabel* statusLabel() const { return m_status; }
    // The dialog while it is open.
    CalibrationDialog* dialog() const;

    // Starts the calibration: sends the sheet and opens the dialog.
    QCoro::Task<> calibrate();
    // "Reset calibration": forgets the correction of the printer and paper.
    QCoro::Task<> resetCalibration();

Q_SIGNALS:
    // The correction shown changed (saved, reset, or another printer or paper).
    void correctionChanged();
    // A transient message for the screen's message bar.
    void message(const QString& text, int durationMs);
    // A sheet (calibration or check) has been handed to the printer, or failed.
    void sheetPrinted(int jobId);
    void sheetFailed(const QString& text);

private:
    QCoro::Task<> printSheet(QString printer, QString paperSize, std::optional<ScaleCorrection> check);
    QCoro::Task<> save(QString printer, QString paperSize, ScaleCorrection correction);
    QCoro::Task<> load();
    void redraw();

    QString m_printer;
    QString m_paperSize = QStringLiteral("Letter");
    std::optional<ScaleCorrection> m_correction;
    QPushButton* m_calibrate = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_loading = false;
    bool m_calibrating = false; // between Calibrate and the dialog's opening
    int m_request = 0;          // the latest identity asked for; older answers are dropped
    QPointer<CalibrationDialog> m_dialog;
    Tiling::PaperMargins m_margins; // of the sheet last sent, so that its check sheet matches it
};
