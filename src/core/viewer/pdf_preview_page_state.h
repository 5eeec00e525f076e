#pragma once

#include "models/bookmark_node.h"
#include "pdf/document_layers.h"
#include "pdf/layer_choice.h"
#include "pdf/opened_pdf.h"
#include "viewer/match_geometry.h"
#include "viewer/page_not_shown.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BookmarkTreeModel;

// What the viewer screen shows and does, without widgets: the document (its
// path, id and the engine's own opened copy), the page and zoom, the outline
// and which entry of it is active, the layers and the user's choice of them,
// and the one-page file that the current-page print starts from.
//
// The viewer control itself (Qt PDF) stays with the screen: the screen reports
// what the control says (loaded, failed, page changed) and carries out the
// requests this object signals (open, jump, show a document with layers).
class PdfPreviewPageState : public QObject {
    Q_OBJECT
public:
    // Writes the page the control shows at `shownIndex` (0-based) of `shownFile`
    // to the current-page file and returns its path; `source` is the same file
    // as the engine opened it. Runs on a worker. Throws PageNotShown when the
    // page has no counterpart among the engine's pages.
    using ShownPageWriter =
        std::function<QString(OpenedPdf& source, const QString& shownFile, int shownIndex)>;

    static inline const QString loadErrorText = QStringLiteral("Errore nel caricamento del documento");

    explicit PdfPreviewPageState(ShownPageWriter shownPageWriter, QObject* parent = nullptr);
    ~PdfPreviewPageState() override;

    std::optional<QString> _documentPath;
    std::optional<QString> _documentId;
    std::shared_ptr<OpenedPdf> _pdfDocument;
    QList<BookmarkNodePtr> _bookmarks;
    bool _isLoading = false;
    bool _didReadArguments = false;
    bool _isDocumentLoaded = false;
    int _currentPage = 1;
    int _totalPages = 1;
    double _zoomLevel = 1.0;
    const double _minZoom = 0.5;
    const double _maxZoom = 3.0;
    const double _zoomStep = 0.25;

    // Actual size: one inch of the page is one inch on the screen the viewer is
    // on. The screen hands in the zoom that gives it (from that screen's checked
    // or reported size) and hands it in anew when the window moves to another
    // screen or the screen is checked; none until then.
    std::optional<double> _actualSizeZoom;
    bool _isActualSize = false;

    // The viewer control could not open the file.
    bool _viewerFailed = false;
    // A current-page print is building its file; another one is refused.
    bool _isPrintingCurrentPage = false;

    // The document's layers (empty without optional content) and the user's
    // choice of them, none until the user changes one.
    DocumentLayers _layers;
    std::optional<LayerChoice> _layerChoice;
    // A document with the chosen layers is being built for the view.
    bool _isApplyingLayers = false;

    // The outline's rows; its active entry follows the page.
    BookmarkTreeModel* outline() const { return m_outline; }
    // Where each page's content sits, for find marks; empty until read (or unreadable).
    const QList<MatchGeometry::PageFrame>& pageFrames() const { return m_pageFrames; }
    QList<MatchGeometry::PageFrame> takePageFrames() { return std::exchange(m_pageFrames, {}); }

    // What the screen draws.
    bool canPrint() const { return _documentPath.has_value(); }
    bool showsOutline() const { return _documentPath && !_isLoading && !_bookmarks.isEmpty(); }
    bool showsLayers() const { return _documentPath && !_isLoading && !_layers.isEmpty(); }
    bool showsLoadingLayer() const { return _documentPath && !_isDocumentLoaded && !_viewerFailed; }
    bool canZoomOut() const { return _zoomLevel > _minZoom; }
    bool canZoomIn() const { return _zoomLevel < _maxZoom; }
    bool hasPreviousPage() const { return _currentPage >= 2; }
    bool hasNextPage() const { return _currentPage < _totalPages; }
    // The zoom as a percentage ("125%"); at actual size the percentage that
    // gives it ("104%"), marked by the actual-size control being on.
    QString zoomText() const;
    bool isActualSize() const { return _isActualSize; }
    bool canShowActualSize() const { return _actualSizeZoom.has_value(); }
    // "Actual size, 104%" at actual size, the percentage otherwise: what the zoom reads out.
    QString zoomDescription() const;
    QString totalPagesText() const;
    // The text in place of the pages, empty when the pages show.
    QString viewingAreaText() const;

    // The route's "documentPath" and "documentId", once: asks the screen to
    // open the file and reads it with the engine.
    void _readArguments(const QMap<QString, QString>& arguments);
    QCoro::Task<> _extractBookmarks();

    // What the viewer control reports.
    void _onDocumentLoaded(int pageCount);
    void _onLoadFailed();
    void _onPageChanged(int page, int pageCount);

    void _zoomIn();
    void _zoomOut();
    void _setZoom(double zoom);
    // Shows the pages at actual size and keeps them there when the zoom for it
    // changes; zooming in or out from it goes to the next of the usual steps.
    void _setActualSize();
    // The zoom at which the screen the viewer is on shows actual size.
    void setActualSizeZoom(double zoom);
    // Asks for a jump to the typed page when it is one of the document's.
    void _submitPageInput(const QString& text);
    void _onBookmarkTap(const BookmarkNodePtr& node);

    // Starts the current-page print unless one is building its file.
    void startPrintCurrentPage();
    QCoro::Task<> _handlePrintCurrentPage();

    void _onLayerChoiceChanged(const LayerChoice& choice);
    QCoro::Task<> _showLayerChoice();
    // The screen shows the document built for the latest choice.
    void layerDocumentShown();
    // What the print screens print: the layers chosen here, none when the user made no choice.
    std::optional<LayerChoice> layerChoice() const { return _layerChoice; }

    // Hands the engine's document and the outline over to be freed on a worker,
    // from the event loop (so that what the caller frees meanwhile does not wait
    // for the worker's allocator locks). Idempotent; runs on destruction too.
    void releaseOnWorker();

Q_SIGNALS:
    void changed();
    // The screen shows `path` in the viewer control.
    void openRequested(const QString& path);
    // The engine has read the document: outline, layers and page frames are set.
    void documentRead();
    // The page field shows `page` again.
    void pageChanged(int page);
    // The outline's active entry is now `active` (invalid: none); `reveal`
    // opens its parents and scrolls to it.
    void outlineFollowed(const QModelIndex& active, bool reveal);
    void jumpRequested(int page);
    // The viewer control shows the pages at `zoom` (when it does not already).
    void zoomRequested(double zoom);
    // The current-page file is written: the single-page print opens on it.
    void currentPageFileReady(const QString& path, const QString& documentId);
    // A document showing the latest layer choice, for the viewer control.
    void layerDocumentReady(const QString& path);
    // A message bar text.
    void message(const QString& text);

private:
    void followOutline(bool reveal);
    // One zoom step in or out (+1, -1), leaving actual size.
    void stepZoomLevel(int direction);

    ShownPageWriter m_shownPageWriter;
    BookmarkTreeModel* m_outline;
    QList<MatchGeometry::PageFrame> m_pageFrames;
    int m_layerGeneration = 0; // the latest choice; older builds are dropped
};
