/*
 * Builds a form with an overlap field in millimetres, four check boxes and a two-entry orientation
 * drop-down, and converts between these widgets and Tiling::TileSettings. settings() reads the
 * widgets, setSettings() writes them, and setMinimumOverlap() raises the field's floor. While
 * those two write to the widgets, the m_setting flag mutes the per-widget change handler. As a
 * result, a programmatic change emits settingsChanged at most once, while each user edit emits it
 * directly.
 */
#include "tile_options_panel.h"

#include "app_dropdown.h"
#include "app_styles.h"
#include "app_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// Row positions of the drop-down's two entries, in the order of the list given to it.
constexpr int automaticIndex = 0;
constexpr int asOnScreenIndex = 1;

} // namespace

TileOptionsPanel::TileOptionsPanel(QWidget* parent) : QWidget(parent) {
    m_overlap = new QDoubleSpinBox(this);
    m_overlap->setDecimals(1);
    m_overlap->setSingleStep(1.0);
    m_overlap->setRange(0.0, 100.0);
    m_overlap->setSuffix(QStringLiteral(" mm"));
    // The field shows millimetres while the settings hold points, so the default overlap is
    // divided by points per millimetre.
    m_overlap->setValue(Tiling::defaultOverlap / Tiling::pointsPerMillimetre);
    m_marks = new QCheckBox(QStringLiteral("Cut marks and alignment crosses"), this);
    m_labels = new QCheckBox(QStringLiteral("Labels (sheet, document, page, date)"), this);
    m_skipEmpty = new QCheckBox(QStringLiteral("Skip empty sheets"), this);
    m_map = new QCheckBox(QStringLiteral("Assembly map sheet"), this);
    // The same drop-down as the print screens' own.
    m_orientation = new AppDropdown(
        {QStringLiteral("Automatic (fewest sheets)"), QStringLiteral("As chosen above")}, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    // Labels above their fields: the print screens' option column is narrow.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(AppText::body(QStringLiteral("Overlap")), m_overlap);
    form->addRow(AppText::body(QStringLiteral("Sheet orientation")), m_orientation);
    layout->addLayout(form);
    for (QCheckBox* box : {m_marks, m_labels, m_skipEmpty, m_map})
        layout->addWidget(box);

    // Fills the widgets with the defaults before the handlers below are connected, so these writes
    // go through no handler.
    setSettings(Tiling::TileSettings{});
    auto changed = [this] {
        // Skips the widget signals raised while setSettings or setMinimumOverlap write to the
        // widgets.
        if (!m_setting)
            emit settingsChanged();
    };
    connect(m_overlap, &QDoubleSpinBox::valueChanged, this, changed);
    for (QCheckBox* box : {m_marks, m_labels, m_skipEmpty, m_map})
        connect(box, &QCheckBox::toggled, this, changed);
    connect(m_orientation, &QComboBox::currentIndexChanged, this, changed);
}

Tiling::TileSettings TileOptionsPanel::settings(bool screenIsLandscape) const {
    Tiling::TileSettings settings;
    // Converts the field's millimetres back to points.
    settings.overlap = Tiling::millimetres(m_overlap->value());
    settings.marks = m_marks->isChecked();
    settings.labels = m_labels->isChecked();
    settings.skipEmpty = m_skipEmpty->isChecked();
    settings.map = m_map->isChecked();
    // The second entry takes the screen's current orientation, so a portrait screen yields
    // Portrait.
    if (m_orientation->currentIndex() == automaticIndex)
        settings.orientation = Tiling::Orientation::Automatic;
    else
        settings.orientation =
            screenIsLandscape ? Tiling::Orientation::Landscape : Tiling::Orientation::Portrait;
    return settings;
}

void TileOptionsPanel::setSettings(const Tiling::TileSettings& settings) {
    // Raised before any write, so each widget's own signal is ignored and just one settingsChanged
    // goes out at the end.
    m_setting = true;
    m_overlap->setValue(settings.overlap / Tiling::pointsPerMillimetre);
    m_marks->setChecked(settings.marks);
    m_labels->setChecked(settings.labels);
    m_skipEmpty->setChecked(settings.skipEmpty);
    m_map->setChecked(settings.map);
    // Landscape and Portrait both map to the second entry, so reading back gives the screen's
    // orientation rather than the one passed in.
    m_orientation->setCurrentIndex(settings.orientation == Tiling::Orientation::Automatic ? automaticIndex
                                                                                          : asOnScreenIndex);
    m_setting = false;
    emit settingsChanged();
}

void TileOptionsPanel::setMinimumOverlap(double points) {
    // Rounded up to the field's tenth of a millimetre, so the field never shows less.
    const double mm = std::ceil(points / Tiling::pointsPerMillimetre * 10.0 - 1e-9) / 10.0;
    const double before = m_overlap->value();
    m_setting = true;
    // A minimum above the current value makes the spin box raise the value as well; the flag mutes
    // the valueChanged this causes. A negative input is floored at 0.
    m_overlap->setMinimum(std::max(0.0, mm));
    m_setting = false;
    // Emits only when the new minimum actually moved the value.
    if (m_overlap->value() != before)
        emit settingsChanged();
}
