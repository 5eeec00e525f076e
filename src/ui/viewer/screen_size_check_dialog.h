#pragma once

#include "display/screen_calibration.h"
#include "display/screen_identity.h"
#include "display/screen_size_check.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QWidget;

// "Check screen size": an outline of a bank card (or a ruler's length) drawn
// at the screen's present size; the user holds the card to the screen and
// drags the outline's right edge, or presses the arrow keys, until they match.
// Save (Enter) stores the size for this screen; Cancel (Escape) keeps the old
// one. Draws a ScreenSizeCheck and forwards input to it. Window-modal; it
// deletes itself when closed.
class ScreenSizeCheckDialog : public QDialog {
    Q_OBJECT
public:
    ScreenSizeCheckDialog(ScreenIdentity screen, const ScreenCalibration& current, double devicePixelRatio,
                          QWidget* parent = nullptr);

    // What a screen reports of its size, as plain values for core.
    static ScreenMetrics metricsOf(const QScreen* screen);
    // The size the screen shows at: its stored check, or what it reports.
    static ScreenCalibration calibrationOf(const QScreen* screen);

    ScreenSizeCheck* check() const { return m_check; }
    QWidget* outlineArea() const { return m_outline; }
    QComboBox* referenceChoice() const { return m_reference; }
    QLineEdit* rulerLengthField() const { return m_rulerLength; }
    QComboBox* rulerUnitChoice() const { return m_rulerUnit; }
    QLabel* readoutLabel() const { return m_readout; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // Save: the size is stored for the screen.
    void saved(const ScreenCalibration& calibration);

private:
    void redraw();

    ScreenSizeCheck* m_check;
    QLabel* m_intro;
    QComboBox* m_reference;
    QWidget* m_rulerRow;
    QLineEdit* m_rulerLength;
    QComboBox* m_rulerUnit;
    QWidget* m_outline;
    QLabel* m_readout;
    QLabel* m_message;
    QPushButton* m_save;
    QPushButton* m_cancel;
    ScreenSizeCheck::Reference m_shownReference = ScreenSizeCheck::Reference::Card;
};
