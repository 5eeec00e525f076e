#pragma once

#include "models/bookmark_node.h"
#include "navigation/navigator.h"
#include "pdf/document_layers.h"
#include "viewer/match_geometry.h"

#include <QKeySequence>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class BookmarkTreeView;
class LayerPanel;
class OpenedPdf;
class PrintButton;
class QLabel;
class QLineEdit;
class QScrollBar;
class QStackedLayout;
class QToolButton;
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
    static inline const QString loadErrorText = QStringLiteral("Errore nel caricamento del documento");

    ViewerController* _viewerController;
    QLineEdit* _pageInputController;
    std::optional<QString> _documentPath;
    std::optional<QString> _documentId;
    std::shared_ptr<OpenedPdf> _pdfDocument;
    QList<BookmarkNodePtr> _bookmarks;
    bool _isLoading = false;
    bool _didReadArguments = false;
    bool _isDocumentLoaded = false;
    QScrollBar* _bookmarkScrollController;
    int _currentPage = 1;
    int _totalPages = 1;
    double _zoomLevel = 1.0;
    const double _minZoom = 0.5;
    const double _maxZoom = 3.0;
    const double _zoomStep = 0.25;

    // The viewer control could not open the file.
    bool _viewerFailed = false;
    // A current-page print is building its file; another one is refused.
    bool _isPrintingCurrentPage = false;

    // The document's layers (empty without optional content) and the user's
    // choice of them, none until the user changes one; it lives as long as the screen.
    DocumentLayers _layers;
    std::optional<LayerChoice> _layerChoice;
    // A document with the chosen layers is being built for the view.
    bool _isApplyingLayers = false;

    void _readArguments();
    QCoro::Task<> _extractBookmarks();
    void _onDocumentLoaded();
    void _onPageChanged(int page);
    void _zoomIn();
    void _zoomOut();
    void _setZoom(double zoom);
    void _previousPage();
    void _nextPage();
    void _submitPageInput();
    QCoro::Task<> _handlePrintCurrentPage();
    void _handlePrintMultiplePages();
    void _onLayerChoiceChanged(const LayerChoice& choice);
    QCoro::Task<> _showLayerChoice();

    // What the print screens print: the layers chosen here, none when the user made no choice.
    std::optional<LayerChoice> layerChoice() const { return _layerChoice; }

    void _scrollToSelectedBookmark();
    void _onBookmarkTap(const BookmarkNodePtr& node);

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
    void startPrintCurrentPage();
    void placeOverlays();
    void showLayerDocument(const QString& path);
    void showMessage(const QString& text);
    void redraw();

    RouteArguments m_arguments;
    QWidget* m_content;
    QWidget* m_sidePanel;
    QToolButton* m_back;
    PrintButton* m_printCurrent;
    PrintButton* m_printMultiple;
    QLabel* m_navigationHeading;
    QLabel* m_layersHeading;
    LayerPanel* m_layerPanel;
    int m_layerGeneration = 0; // the latest choice; older builds are dropped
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
};
