#pragma once

#include "navigation/navigator.h"
#include "pdf/layer_choice.h"
#include "viewer/pdf_preview_page_state.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BookmarkTreeView;
class LayerPanel;
class PrintButton;
class ProjectorPanel;
class SecondaryButton;
class QLabel;
class QLineEdit;
class QScreen;
class QScrollBar;
class QStackedLayout;
class QToolButton;
class QWindow;
class ScreenSizeCheckDialog;
class ViewerController;
class ViewerFindBar;
class ViewerPdfView;

// The viewer: a side panel (Back, the two print tiles, the outline, zoom and
// page controls) beside the document's pages, with find over the pages.
class PdfPreviewPage : public QWidget {
    Q_OBJECT
public:
    explicit PdfPreviewPage(const RouteArguments& arguments = {}, QWidget* parent = nullptr);
    ~PdfPreviewPage() override;

    static constexpr int sidePanelWidth = 240;
    static inline const QString loadErrorText = PdfPreviewPageState::loadErrorText;

    // What the screen shows and does; the screen draws it and forwards input.
    PdfPreviewPageState* state() const { return m_state; }

    ViewerController* _viewerController;
    QLineEdit* _pageInputController;
    QScrollBar* _bookmarkScrollController;

    // What the print screens print: the layers chosen here, none when the user made no choice.
    std::optional<LayerChoice> layerChoice() const { return m_state->layerChoice(); }

    void openFind();

    const RouteArguments& arguments() const { return m_arguments; }

    // Controls, for tests and the window around the screen.
    QToolButton* backButton() const { return m_back; }
    PrintButton* currentPageButton() const { return m_printCurrent; }
    PrintButton* multiplePagesButton() const { return m_printMultiple; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* previousPageButton() const { return m_previous; }
    QToolButton* nextPageButton() const { return m_next; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    QLabel* totalPagesLabel() const { return m_totalLabel; }
    QLabel* navigationHeading() const { return m_navigationHeading; }
    QLabel* layersHeading() const { return m_layersHeading; }
    LayerPanel* layerPanel() const { return m_layerPanel; }
    BookmarkTreeView* bookmarkTree() const { return m_tree; }
    QWidget* loadingLayer() const { return m_loadingLayer; }
    QLabel* viewingAreaMessage() const { return m_viewingMessage; }
    ViewerPdfView* pdfView() const { return m_view; }
    ViewerFindBar* findBar() const { return m_findBar; }

    // Actual size: the control beside zoom (Ctrl+1) and "Check screen size…".
    QToolButton* actualSizeButton() const { return m_actualSize; }
    QToolButton* checkScreenSizeButton() const { return m_checkScreenSize; }
    // Opens the check of the screen the viewer is on; Save makes the pages follow.
    ScreenSizeCheckDialog* openScreenSizeCheck();

    // "Project…": the projector's window and its controls, for the page shown.
    SecondaryButton* projectButton() const { return m_project; }
    ProjectorPanel* projectorPanel() const;
    void openProjector();

Q_SIGNALS:
    // The view shows the document with the layers of the latest choice.
    void layerChoiceShown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSidePanel();
    // One shortcut per key sequence: Qt fires none of two that share one.
    void addShortcuts(const QList<QKeySequence>& keys, std::function<void()> action);
    void submitPageInput();
    void openPrintMultiplePages();
    void placeOverlays();
    void showLayerDocument(const QString& path);
    void showMessage(const QString& text);
    // Tab runs down the side panel, then to the pages and the find bar.
    void orderTabs();
    void redraw();
    // Actual size: the zoom for it on the screen the window is on, again when
    // the window moves to another screen or the screen is checked.
    QWidget* buildActualSizeRow(QWidget* panel);
    void watchScreen();
    void followScreen();

    RouteArguments m_arguments;
    PdfPreviewPageState* m_state;
    QWidget* m_content;
    class QHBoxLayout* m_contentRow;
    QWidget* m_sidePanel;
    QToolButton* m_back;
    PrintButton* m_printCurrent;
    PrintButton* m_printMultiple;
    QLabel* m_navigationHeading;
    QLabel* m_layersHeading;
    LayerPanel* m_layerPanel;
    QList<QKeySequence> m_shortcutKeys;
    QStackedLayout* m_bookmarkArea;
    QWidget* m_bookmarkEmpty;
    QWidget* m_bookmarkBusy;
    BookmarkTreeView* m_tree;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    QLabel* m_zoomLabel;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_totalLabel;
    QWidget* m_viewingArea;
    QStackedLayout* m_viewingStack;
    QLabel* m_viewingMessage;
    ViewerPdfView* m_view;
    ViewerFindBar* m_findBar;
    QWidget* m_loadingLayer;
    QToolButton* m_actualSize = nullptr;
    QToolButton* m_checkScreenSize = nullptr;
    QPointer<QWindow> m_watchedWindow;
    QPointer<QScreen> m_watchedScreen;

    SecondaryButton* m_project;
    QPointer<ProjectorPanel> m_projector;
};
