#pragma once

#include "printing/page_range_print.h"

#include <QPointer>
#include <QWidget>

class AppText;
class AppTextField;
class CalibrationControls;
class PrimaryButton;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPdfDocument;
class QPdfPageNavigator;
class QPdfView;
class QStackedWidget;

// Prints a run of up to 10 consecutive pages at true size: the preview of the
// selected-pages document beside a panel with paper, printer (and its
// calibration), From, To and Print. With the viewer's choice of layers the
// preview and the job show only those. The state and its rules live in
// PageRangePrint; this draws them.
class PrintPreviewMultiplePage : public QWidget {
    Q_OBJECT
public:
    PrintPreviewMultiplePage(QString file, QString documentId, int initialPage,
                             std::optional<LayerChoice> layers = std::nullopt, QWidget* parent = nullptr);
    ~PrintPreviewMultiplePage() override;

    static constexpr int sidePanelWidth = 324;
    static constexpr int cardWidth = 300;

    const QString file;
    const int initialPage;
    const QString documentId;

    // The state, by its names.
    int _fromPage() const { return m_state->fromPage(); }
    int _toPage() const { return m_state->toPage(); }
    int _docPageCount() const { return m_state->docPageCount(); }
    QString _paperSize() const { return m_state->paperSize(); }
    PrinterList _printers() const { return m_state->printers(); }
    std::optional<Printer> _selectedPrinter() const { return m_state->selectedPrinter(); }
    bool _isLoadingPrinters() const { return m_state->isLoadingPrinters(); }
    QString _tempSelectedPagesFile() const { return m_state->tempSelectedPagesFile(); }
    bool _isGeneratingPreview() const { return m_state->isGeneratingPreview(); }
    bool _hasJumpedToStart = false;
    QPdfPageNavigator* _previewController() const;

    void _fetchPrinters() { m_state->fetchPrinters(); }
    QCoro::Task<> _loadDocumentPageCount() { return m_state->loadDocumentPageCount(); }
    void _updatePreview() { m_state->updatePreview(); }
    void _jumpToStartIfNeeded();
    void _print() { m_state->print(); }

    PageRangePrint* state() const { return m_state; }
    // The layers the screen prints; nothing when the viewer had no choice.
    const std::optional<LayerChoice>& layers() const { return m_layers; }
    CalibrationControls* calibrationControls() const { return m_calibration; }
    QComboBox* paperDropdown() const { return m_paper; }
    QComboBox* printerDropdown() const { return m_printer; }
    AppTextField* fromField() const { return m_from; }
    AppTextField* toField() const { return m_to; }
    PrimaryButton* printButton() const { return m_printButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    QLabel* oversizeLine() const;
    QPdfDocument* previewDocument() const { return m_previewDocument; }
    // What the preview area shows: "waiting", "failed" or "showing".
    QString previewState() const;

private:
    void scheduleRefresh();
    void refresh();
    QWidget* buildPreviewArea();
    QWidget* buildSidePanel();
    void showPreviewFile(const QString& path);

    const std::optional<LayerChoice> m_layers;
    QPointer<PageRangePrint> m_state;
    bool m_refreshQueued = false;
    QString m_shownFile;

    QStackedWidget* m_previewStack = nullptr;
    QPdfDocument* m_previewDocument = nullptr;
    QPdfView* m_previewView = nullptr;
    QComboBox* m_paper = nullptr;
    AppText* m_oversize = nullptr;
    QStackedWidget* m_printerStack = nullptr;
    QComboBox* m_printer = nullptr;
    CalibrationControls* m_calibration = nullptr;
    AppTextField* m_from = nullptr;
    AppTextField* m_to = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    PrimaryButton* m_printButton = nullptr;
};
