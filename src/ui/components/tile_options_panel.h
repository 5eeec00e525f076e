#pragma once

#include "pdf/tile_layout.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

// The options of printing on several sheets: overlap, marks, labels, skipping
// empty sheets, the assembly map and the orientation rule. Holds no printing
// logic: the screen reads settings() and lays out the sheets.
class TileOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TileOptionsPanel(QWidget* parent = nullptr);

    // The settings as chosen; orientation "as on the screen" gives the screen's.
    Tiling::TileSettings settings(bool screenIsLandscape) const;
    // Shows these settings (an orientation other than Automatic reads as "as on the screen").
    void setSettings(const Tiling::TileSettings& settings);
    // The smallest overlap the printer allows (points); a smaller overlap is raised to it.
    void setMinimumOverlap(double points);

    QDoubleSpinBox* overlapField() const { return m_overlap; }
    QCheckBox* marksBox() const { return m_marks; }
    QCheckBox* labelsBox() const { return m_labels; }
    QCheckBox* skipEmptyBox() const { return m_skipEmpty; }
    QCheckBox* mapBox() const { return m_map; }
    QComboBox* orientationBox() const { return m_orientation; }

signals:
    void settingsChanged();

private:
    QDoubleSpinBox* m_overlap;
    QCheckBox* m_marks;
    QCheckBox* m_labels;
    QCheckBox* m_skipEmpty;
    QCheckBox* m_map;
    QComboBox* m_orientation;
    bool m_setting = false;
};
