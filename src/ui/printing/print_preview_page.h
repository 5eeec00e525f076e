#pragma once

#include "pdf/layer_choice.h"
#include "pdf/tile_layout.h"
#include "printing/current_page_print.h"

#include <QWidget>

#include <optional>

class AppText;
class CalibrationControls;
class PrimaryButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class PrintAreaBox;
class TileGridOverlay;
class TileOptionsPanel;

// The single-page print screen: the page with the print area on it, the paper,
// printer and area options, and Print. It draws CurrentPagePrint, which holds
// the state and the flows, and forwards the user's input to it.
class PrintPreviewPage : public QWidget {
    Q_OBJECT
public:
    PrintPreviewPage(QString file, QString documentId, std::optional<LayerChoice> layers = std::nullopt,
                     QWidget* parent = nullptr);
    ~PrintPreviewPage() override;

    const QString file;
    const QString documentId;
    // The layers chosen in the viewer; nothing prints the page as it is.
    const std::optional<LayerChoice> layers;

    // What the screen shows and does.
    CurrentPagePrint* state() const { return m_state; }

    // "Print on several sheets": on, the area becomes the whole page.
    void setTileMode(bool on);

    // Leaves the screen (close button and back action).
    void leave();

    // For tests and the layout: the controls.
    QLineEdit* widthField() const { return m_widthField; }
    QLineEdit* heightField() const { return m_heightField; }
    QLineEdit* copiesField() const { return m_copiesField; }
    QComboBox* paperBox() const { return m_paperBox; }
    QComboBox* orientationBox() const { return m_orientationBox; }
    QComboBox* qualityBox() const { return m_qualityBox; }
    QComboBox* printerBox() const { return m_printerBox; }
    PrimaryButton* printButton() const { return m_printButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    CalibrationControls* calibrationControls() const { return m_calibration; }
    QCheckBox* tileSwitch() const { return m_tileSwitch; }
    // Made when the switch is first turned on.
    TileOptionsPanel* tileOptions() const { return m_tileOptions; }
    TileGridOverlay* tileOverlay() const;
    // Why the sheets cannot be laid out, or empty.
    QString tileProblem() const;
    QString paperLine() const;
    QString orientationHint() const;
    bool showsProgress() const;
    QWidget* selectionHandle() const;
    QRect selectionRect() const; // in the preview box
    QSize previewBoxSize() const;
    QRect previewBoxGeometry() const; // the page, in this screen's coordinates

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The paper, printer and area options, the sheet options and Print.
    QWidget* buildOptionsColumn();
    // The state's signals to the drawing, the controls' input to the state, the back keys.
    void connectInput();
    void redraw();
    void rewriteSizeTexts();
    void rewriteField(QLineEdit* field, double value);
    void onDrag(double dx, double dy);
    void showMessage(const QString& text, int durationMs = 4000);
    void followPrinterAndPaper();
    void takeMargins(const Tiling::PaperMargins& margins);
    void updateTiling();

    CurrentPagePrint* m_state;
    QStackedWidget* m_previewStack;
    PrintAreaBox* m_box;
    QPdfDocument* m_document;
    QLineEdit* m_widthField;
    QLineEdit* m_heightField;
    QLineEdit* m_copiesField;
    QComboBox* m_paperBox;
    QComboBox* m_orientationBox;
    QComboBox* m_qualityBox;
    QComboBox* m_printerBox;
    QWidget* m_printerLoading;
    AppText* m_hint;
    AppText* m_paperWidthText;
    AppText* m_paperHeightText;
    PrimaryButton* m_printButton;
    QAbstractButton* m_closeButton;
    CalibrationControls* m_calibration;
    QCheckBox* m_tileSwitch;
    QWidget* m_tileBox;
    QVBoxLayout* m_tileBoxLayout;
    TileOptionsPanel* m_tileOptions = nullptr;
    AppText* m_tileNote;
    QWidget* m_marginsSpinner = nullptr;
    bool m_redrawing = false;
};
