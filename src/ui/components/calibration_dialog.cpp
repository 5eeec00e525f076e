/*
 * Implements CalibrationDialog. The two spin boxes show lengths in m_shownUnit, while the sheet
 * layout and every correction work in millimetres; correction converts the entered values back and
 * asks CalibrationMeasurement for the factors. Any change to a field, the unit or the busy flag
 * ends in update, which refreshes the factor text and the warning and enables the buttons.
 * configureField sets each field's decimals, step, range and suffix for the shown unit and is
 * rerun whenever that unit changes.
 */
#include "calibration_dialog.h"

#include "printing/calibration_store.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using CalibrationMeasurement::Unit;

namespace {

QString nominalText(double mm) {
    // Example: 190 mm reads "nominal 190 mm (7.480 in)". Millimetres get no decimals and inches
    // get three.
    return QStringLiteral("nominal %1 mm (%2 in)").arg(mm, 0, 'f', 0).arg(mm / 25.4, 0, 'f', 3);
}

} // namespace

CalibrationDialog::CalibrationDialog(const QString& printer, const QString& paperSize,
                                     const CalibrationSheet::Layout& sheet, QWidget* parent)
    : QDialog(parent), m_sheet(sheet) {
    setWindowTitle(QStringLiteral("Calibrate printer"));
    // Window-modal with delete-on-close, so the opener's QPointer to the dialog becomes null once
    // it closes.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* intro =
        new QLabel(QStringLiteral("The calibration sheet goes to %1 on %2 paper, scaling off. Measure "
                                  "both rulers from end bar to end bar and enter what you measured.")
                       .arg(printer, paperSize));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);

    m_unit = new QComboBox;
    m_unit->addItem(QStringLiteral("Millimetres"));
    m_unit->addItem(QStringLiteral("Inches"));
    m_across = new QDoubleSpinBox;
    m_along = new QDoubleSpinBox;
    // The fields are configured before their values are set, so each nominal length falls inside
    // the new range and is not clamped.
    configureField(m_across, sheet.acrossLengthMm);
    configureField(m_along, sheet.alongLengthMm);
    // Start at the nominal lengths: a printer that prints true size needs no change.
    m_across->setValue(sheet.acrossLengthMm);
    m_along->setValue(sheet.alongLengthMm);
    m_acrossNominal = new QLabel(nominalText(sheet.acrossLengthMm));
    m_alongNominal = new QLabel(nominalText(sheet.alongLengthMm));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Unit"), m_unit);
    form->addRow(QStringLiteral("Across the feed"), m_across);
    form->addRow(QString(), m_acrossNominal);
    form->addRow(QStringLiteral("Along the feed"), m_along);
    form->addRow(QString(), m_alongNominal);

    m_factors = new QLabel;
    m_warning = new QLabel;
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #c62828;"));

    auto* buttons = new QDialogButtonBox;
    m_checkPrint = buttons->addButton(QStringLiteral("Print check sheet"), QDialogButtonBox::ActionRole);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_factors);
    layout->addWidget(m_warning);
    layout->addWidget(buttons);

    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] { changeUnit(); });
    connect(m_across, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
    connect(m_along, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
    connect(m_checkPrint, &QPushButton::clicked, this, [this] {
        if (m_checkPrinting)
            return; // one press, one sheet
        // When the lengths give no correction, nothing is sent. The busy flag is set before the
        // emit so the button disables at once.
        if (const std::optional<ScaleCorrection> c = correction()) {
            setCheckPrinting(true);
            emit checkPrintRequested(*c);
        }
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (const std::optional<ScaleCorrection> c = correction()) {
            emit saveRequested(*c);
            // accept closes the dialog, and because of WA_DeleteOnClose it is then deleted.
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    update();
}

void CalibrationDialog::configureField(QDoubleSpinBox* field, double nominalMm) const {
    // Signals are blocked because changing the range or decimals can change the value, which would
    // otherwise run update halfway through reconfiguring.
    const QSignalBlocker block(field);
    if (m_shownUnit == Unit::Millimetres) {
        field->setDecimals(1);
        field->setSingleStep(0.5);
        // The range is half to double the nominal length. Example: a 200 mm ruler accepts 100–400
        // mm, or 3.937–15.748 in, with 1/64 in steps.
        field->setRange(nominalMm * 0.5, nominalMm * 2.0);
        field->setSuffix(QStringLiteral(" mm"));
    } else {
        field->setDecimals(3);
        field->setSingleStep(1.0 / 64.0);
        field->setRange(nominalMm * 0.5 / 25.4, nominalMm * 2.0 / 25.4);
        field->setSuffix(QStringLiteral(" in"));
    }
}

void CalibrationDialog::changeUnit() {
    // Index 1 is Inches, following the order of the addItem calls.
    const Unit next = m_unit->currentIndex() == 1 ? Unit::Inches : Unit::Millimetres;
    if (next == m_shownUnit)
        return;
    // Keep what was entered: convert both lengths to the new unit.
    const double acrossMm = CalibrationMeasurement::toMillimetres(m_across->value(), m_shownUnit);
    const double alongMm = CalibrationMeasurement::toMillimetres(m_along->value(), m_shownUnit);
    m_shownUnit = next;
    configureField(m_across, m_sheet.acrossLengthMm);
    configureField(m_along, m_sheet.alongLengthMm);
    // Example: 200 mm becomes 7.874 in. Switching back converts 7.874 in to about 200.0 mm and
    // multiplies by 1.
    const double factor = next == Unit::Inches ? 1.0 / 25.4 : 1.0;
    {
        // Both fields are blocked so that update runs once, after both values are in place.
        const QSignalBlocker a(m_across), b(m_along);
        m_across->setValue(acrossMm * factor);
        m_along->setValue(alongMm * factor);
    }
    update();
}

void CalibrationDialog::setMeasured(double across, double along, Unit unit) {
    {
        // Blocking the combo keeps changeUnit from converting lengths that are about to be
        // overwritten anyway.
        const QSignalBlocker block(m_unit);
        m_unit->setCurrentIndex(unit == Unit::Inches ? 1 : 0);
    }
    if (unit != m_shownUnit) {
        m_shownUnit = unit;
        configureField(m_across, m_sheet.acrossLengthMm);
        configureField(m_along, m_sheet.alongLengthMm);
    }
    {
        const QSignalBlocker a(m_across), b(m_along);
        // The values are taken in the given unit; QDoubleSpinBox clamps anything outside the
        // field's range and rounds to its decimals.
        m_across->setValue(across);
        m_along->setValue(along);
    }
    update();
}

Unit CalibrationDialog::unit() const {
    return m_shownUnit;
}

std::optional<ScaleCorrection> CalibrationDialog::correction() const {
    return CalibrationMeasurement::correctionFor(
        m_sheet.acrossLengthMm, m_sheet.alongLengthMm,
        CalibrationMeasurement::toMillimetres(m_across->value(), m_shownUnit),
        CalibrationMeasurement::toMillimetres(m_along->value(), m_shownUnit));
}

QString CalibrationDialog::factorsText() const {
    return m_factors->text();
}

QString CalibrationDialog::warningText() const {
    // This reads visibility, so the result matches what the user sees.
    return m_warning->isHidden() ? QString() : m_warning->text();
}

void CalibrationDialog::update() {
    const std::optional<ScaleCorrection> c = correction();
    m_factors->setText(c ? CalibrationStore::factorsText(*c) : QString());
    const bool suspicious = c && CalibrationMeasurement::isSuspicious(*c);
    m_warning->setText(suspicious ? QStringLiteral("Off by more than 3 %: ") +
                                        QLatin1String(CalibrationMeasurement::suspiciousText) +
                                        QStringLiteral(". Switch it off there and print the sheet again.")
                                  : QString());
    m_warning->setVisible(suspicious);
    // Check print needs a correction and no sheet in flight, while Save needs only a correction.
    m_checkPrint->setEnabled(c.has_value() && !m_checkPrinting);
    m_save->setEnabled(c.has_value());
}

void CalibrationDialog::setCheckPrinting(bool on) {
    m_checkPrinting = on;
    // After the text changes, update recomputes the button's enabled state with the new flag.
    m_checkPrint->setText(on ? QStringLiteral("Printing...") : QStringLiteral("Print check sheet"));
    update();
}
