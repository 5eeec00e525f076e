#pragma once

#include "pdf/calibration_sheet.h"
#include "pdf/scale_correction.h"
#include "printing/calibration_measurement.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Asks for the two ruler lengths measured on a printed calibration sheet (in
// millimetres or inches), shows the correction they give ("Across 99.2 %,
// along 100.4 %"), warns when a factor is off by more than 3 %, and offers a
// check print of the sheet with that correction. Save hands the correction to
// whoever opened it; the dialog stores nothing itself. Window-modal; open it
// with open() and it deletes itself when closed.
class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    CalibrationDialog(const QString& printer, const QString& paperSize, const CalibrationSheet::Layout& sheet,
                      QWidget* parent = nullptr);

    // Sets both lengths as if typed, in `unit` (which also becomes the unit shown).
    void setMeasured(double across, double along, CalibrationMeasurement::Unit unit);
    CalibrationMeasurement::Unit unit() const;

    // The correction for what is entered now; nothing for lengths that give none.
    std::optional<ScaleCorrection> correction() const;
    QString factorsText() const;
    // The warning shown (empty when none).
    QString warningText() const;

    QDoubleSpinBox* acrossField() const { return m_across; }
    QDoubleSpinBox* alongField() const { return m_along; }
    QComboBox* unitChoice() const { return m_unit; }
    QPushButton* checkPrintButton() const { return m_checkPrint; }
    // A check sheet is on its way: "Print check sheet" does nothing until the
    // opener sets this back (pressing sets it).
    void setCheckPrinting(bool on);
    bool isCheckPrinting() const { return m_checkPrinting; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    // "Print check sheet": the sheet again, with this correction applied.
    void checkPrintRequested(const ScaleCorrection& correction);
    // "Save": store this correction for the printer and paper.
    void saveRequested(const ScaleCorrection& correction);

private:
    void changeUnit();
    void update();
    void configureField(QDoubleSpinBox* field, double nominalMm) const;

    CalibrationSheet::Layout m_sheet;
    QComboBox* m_unit = nullptr;
    QDoubleSpinBox* m_across = nullptr;
    QDoubleSpinBox* m_along = nullptr;
    QLabel* m_acrossNominal = nullptr;
    QLabel* m_alongNominal = nullptr;
    QLabel* m_factors = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_checkPrint = nullptr;
    QPushButton* m_save = nullptr;
    bool m_checkPrinting = false;
    CalibrationMeasurement::Unit m_shownUnit = CalibrationMeasurement::Unit::Millimetres;
};
