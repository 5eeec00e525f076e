#include "pdf_preview_page_state.h"

#include "pdf/bookmark_parser.h"
#include "pdf/layer_application.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"
#include "viewer/bookmark_tree_model.h"
#include "viewer/preview_page_file.h"
#include "viewer/viewer_navigation.h"
#include "viewer/viewer_threads.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QUnhandledException>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

PdfPreviewPageState::PdfPreviewPageState(ShownPageWriter shownPageWriter, QObject* parent)
    : QObject(parent), m_shownPageWriter(std::move(shownPageWriter)), m_outline(new BookmarkTreeModel(this)) {
}

PdfPreviewPageState::~PdfPreviewPageState() {
    releaseOnWorker();
}

void PdfPreviewPageState::releaseOnWorker() {
    // A long document's structure (every object QPDF has read) and its
    // outline's entries, made on the opening worker, take long to free: that
    // happens on a worker, never while the window waits. A print job still
    // building from the structure keeps it until it ends.
    if (!_pdfDocument && _bookmarks.isEmpty() && m_outline->entryCount() == 0)
        return;
    struct Held {
        std::shared_ptr<OpenedPdf> pdf;
        QList<BookmarkNodePtr> bookmarks;
        BookmarkTreeModel::Outline rows;
    };
    auto held = std::make_shared<Held>(
        Held{std::exchange(_pdfDocument, {}), std::exchange(_bookmarks, {}), m_outline->takeOutline()});
    QMetaObject::invokeMethod(
        qApp, [held = std::move(held)]() mutable { ViewerThreads::releaseOnWorker(std::move(held)); },
        Qt::QueuedConnection);
}

QString PdfPreviewPageState::zoomText() const {
    return ViewerNavigation::zoomPercentText(_zoomLevel);
}

QString PdfPreviewPageState::totalPagesText() const {
    return QStringLiteral("/ ") + QString::number(_totalPages);
}

QString PdfPreviewPageState::viewingAreaText() const {
    if (!_documentPath)
        return QStringLiteral("No document loaded");
    if (_viewerFailed)
        return loadErrorText;
    return {};
}

void PdfPreviewPageState::_readArguments(const QMap<QString, QString>& arguments) {
    if (_didReadArguments)
        return;
    _didReadArguments = true;
    if (arguments.isEmpty())
        return;
    if (arguments.contains(QStringLiteral("documentId"))) {
        _documentId = arguments.value(QStringLiteral("documentId"));
        Diagnostics::write(QStringLiteral("documentId: ") + *_documentId);
    }
    const QString path = arguments.value(QStringLiteral("documentPath"));
    if (path.isEmpty()) {
        Diagnostics::write(QStringLiteral("Nessun documentPath fornito negli arguments."));
        return;
    }
    _documentPath = path;
    _isLoading = true;
    Q_EMIT changed();
    Q_EMIT openRequested(path);
    _extractBookmarks();
}

namespace {

// The user's message when the page shown has no counterpart among the
// engine's pages. The worker's failure arrives wrapped in QUnhandledException.
std::optional<QString> notShownMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PageNotShown& e) {
        return e.message();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return notShownMessage(wrapped.exception());
    } catch (...) {
    }
    return std::nullopt;
}

// What the side panel and find need from the document, read with QPDF on a worker.
struct DocumentOutline {
    std::shared_ptr<OpenedPdf> pdf;
    QList<BookmarkNodePtr> bookmarks;
    BookmarkTreeModel::Outline rows;
    DocumentLayers layers;
    QList<MatchGeometry::PageFrame> frames;
};

} // namespace

QCoro::Task<> PdfPreviewPageState::_extractBookmarks() {
    QPointer<PdfPreviewPageState> self(this);
    const QString path = _documentPath.value_or(QString());
    try {
        // A damaged cross-reference table makes QPDF scan the whole file: never on the UI thread.
        auto read = [path] {
            DocumentOutline outline;
            outline.pdf = std::make_shared<OpenedPdf>(OpenedPdf::readFile(path));
            outline.bookmarks = PdfEngine::parseBookmarks(*outline.pdf);
            outline.rows = BookmarkTreeModel::Outline(outline.bookmarks);
            try {
                outline.layers = readDocumentLayers(outline.pdf->qpdf());
            } catch (const PdfError& e) {
                // The document still shows, as it is, without a layer panel.
                Diagnostics::write(QStringLiteral("The document's layers cannot be read: ") + e.message());
            }
            try {
                const int count = outline.pdf->pageCount();
                outline.frames.reserve(count);
                for (int page = 0; page < count; ++page) {
                    QPDFPageObjectHelper helper = outline.pdf->page(page);
                    outline.frames.append(MatchGeometry::frameOf(helper));
                }
            } catch (const std::exception&) {
                outline.frames.clear(); // find marks then count pages as unrotated
            }
            return outline;
        };
        QFuture<DocumentOutline> reading = QtConcurrent::run(ViewerThreads::pool(), read);
        DocumentOutline outline = co_await reading;
        if (!self)
            co_return;
        _pdfDocument = std::move(outline.pdf);
        _bookmarks = std::move(outline.bookmarks);
        _layers = std::move(outline.layers);
        m_pageFrames = std::move(outline.frames);
        m_outline->setPreparedOutline(std::move(outline.rows));
        Q_EMIT documentRead();
        if (!self)
            co_return;
        _isLoading = false;
        Q_EMIT changed();
        // Marked, not opened: the outline opens as the user moves through the pages.
        followOutline(false);
        // Qt PDF follows the file's own usage states; the panel shows the default configuration.
        if (self && !_layers.isEmpty() && !_layerChoice)
            _showLayerChoice();
    } catch (...) {
        Diagnostics::write(QStringLiteral("Errore durante il caricamento del PDF da arguments: ") +
                           failureText(std::current_exception()));
        if (!self)
            co_return;
        _isLoading = false;
        Q_EMIT changed();
        Q_EMIT message(loadErrorText);
    }
}

void PdfPreviewPageState::_onDocumentLoaded(int pageCount) {
    _isDocumentLoaded = true;
    _totalPages = pageCount;
    _currentPage = 1;
    Q_EMIT pageChanged(1);
    Q_EMIT changed();
    Q_EMIT zoomRequested(_zoomLevel);
}

void PdfPreviewPageState::_onLoadFailed() {
    Diagnostics::write(QStringLiteral("The viewer cannot open the document: ") +
                       _documentPath.value_or(QString()));
    _viewerFailed = true;
    Q_EMIT changed();
}

void PdfPreviewPageState::_onPageChanged(int page, int pageCount) {
    _currentPage = page;
    _totalPages = pageCount;
    Q_EMIT pageChanged(page);
    Q_EMIT changed();
    if (!_bookmarks.isEmpty())
        followOutline(true);
    Q_EMIT zoomRequested(_zoomLevel);
}

void PdfPreviewPageState::followOutline(bool reveal) {
    const QModelIndex active = m_outline->activeIndexFor(_currentPage);
    m_outline->setActive(active);
    Q_EMIT outlineFollowed(active, reveal);
}

void PdfPreviewPageState::_setZoom(double zoom) {
    _isActualSize = false;
    _zoomLevel = std::clamp(zoom, _minZoom, _maxZoom);
    Q_EMIT changed();
    Q_EMIT zoomRequested(_zoomLevel);
}

namespace {

// From actual size, which lies anywhere, to the next of the usual steps in
// that direction; none when there is none within the zoom's bounds.
std::optional<double> stepFromActualSize(double zoom, int direction) {
    const double steps = zoom / ViewerNavigation::zoomStep;
    const double next = direction > 0 ? std::floor(steps + 1e-9) + 1 : std::ceil(steps - 1e-9) - 1;
    const double level =
        std::clamp(next * ViewerNavigation::zoomStep, ViewerNavigation::minZoom, ViewerNavigation::maxZoom);
    if (direction > 0 ? level <= zoom : level >= zoom)
        return std::nullopt;
    return level;
}

} // namespace

void PdfPreviewPageState::_zoomIn() {
    stepZoomLevel(+1);
}

void PdfPreviewPageState::_zoomOut() {
    stepZoomLevel(-1);
}

void PdfPreviewPageState::stepZoomLevel(int direction) {
    if (_isActualSize) {
        const std::optional<double> level = stepFromActualSize(_zoomLevel, direction);
        if (!level)
            return;
        _isActualSize = false;
        _zoomLevel = *level;
    } else {
        _zoomLevel = ViewerNavigation::stepZoom(_zoomLevel, direction);
    }
    Q_EMIT changed();
    Q_EMIT zoomRequested(_zoomLevel);
}

void PdfPreviewPageState::_setActualSize() {
    if (!_actualSizeZoom)
        return;
    _isActualSize = true;
    _zoomLevel = *_actualSizeZoom;
    Q_EMIT changed();
    Q_EMIT zoomRequested(_zoomLevel);
}

void PdfPreviewPageState::setActualSizeZoom(double zoom) {
    const std::optional<double> known =
        std::isfinite(zoom) && zoom > 0 ? std::optional<double>(zoom) : std::nullopt;
    if (known == _actualSizeZoom)
        return;
    _actualSizeZoom = known;
    if (!_isActualSize) {
        Q_EMIT changed();
        return;
    }
    if (!known) {
        _isActualSize = false; // the zoom stays; it is no longer known to be actual size
        Q_EMIT changed();
        return;
    }
    _setActualSize();
}

QString PdfPreviewPageState::zoomDescription() const {
    if (_isActualSize)
        return QStringLiteral("Actual size, ") + zoomText();
    return zoomText();
}

void PdfPreviewPageState::_submitPageInput(const QString& text) {
    const std::optional<int> page = ViewerNavigation::parsePageInput(text, _totalPages);
    if (page)
        Q_EMIT jumpRequested(*page);
}

void PdfPreviewPageState::_onBookmarkTap(const BookmarkNodePtr& node) {
    Diagnostics::write(QStringLiteral("Tap su bookmark: ") + node->title());
    if (!node->pageNumber()) {
        Diagnostics::write(QStringLiteral("Bookmark senza destinazione"));
        return;
    }
    Diagnostics::write(QStringLiteral("Salto a pagina: ") + QString::number(*node->pageNumber()));
    Q_EMIT jumpRequested(*node->pageNumber());
}

void PdfPreviewPageState::startPrintCurrentPage() {
    if (_isPrintingCurrentPage)
        return; // one file at a time: the first run opens its screen before another starts
    _handlePrintCurrentPage();
}

QCoro::Task<> PdfPreviewPageState::_handlePrintCurrentPage() {
    if (_isPrintingCurrentPage)
        co_return;
    if (!_pdfDocument || !_documentPath) {
        Diagnostics::write(QStringLiteral("No PDF loaded"));
        Q_EMIT message(QStringLiteral("No document loaded!"));
        co_return;
    }
    if (!_isDocumentLoaded) {
        // The control shows no page yet: there is none to copy.
        Diagnostics::write(QStringLiteral("Error generating temporary PDF: the viewer shows no page yet"));
        Q_EMIT message(QStringLiteral("Error generating temporary document!"));
        co_return;
    }
    QPointer<PdfPreviewPageState> self(this);
    _isPrintingCurrentPage = true;
    const int pageNumber = _currentPage;
    const std::shared_ptr<OpenedPdf> source = _pdfDocument;
    const QString documentId = _documentId.value_or(QStringLiteral("unknown"));
    const std::optional<LayerChoice> choice = _layerChoice;
    const QString shownFile = *_documentPath;
    const bool layered = !_layers.isEmpty();
    const ShownPageWriter writeShownPage = m_shownPageWriter;
    try {
        auto build = [source, pageNumber, choice, shownFile, layered, writeShownPage] {
            // The page as numbered on screen. A document with layers is shown as the
            // engine rewrote it, numbered as the engine numbers it.
            const QString path = layered ? PreviewPageFile::write(*source, pageNumber - 1)
                                         : writeShownPage(*source, shownFile, pageNumber - 1);
            // The page as the user sees it (no choice: the default configuration): the print
            // screen crops and places what it is given.
            PdfEngine::applyLayerChoiceToFile(path, choice);
            return path;
        };
        QFuture<QString> building = QtConcurrent::run(ViewerThreads::pool(), build);
        const QString path = co_await building;
        Diagnostics::write(QStringLiteral("Temporary PDF for preview created at: ") + path);
        if (!self)
            co_return;
        _isPrintingCurrentPage = false;
        Q_EMIT currentPageFileReady(path, documentId);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::optional<QString> notShown = notShownMessage(failure);
        Diagnostics::write(QStringLiteral("Error generating temporary PDF: ") +
                           notShown.value_or(failureText(failure)));
        if (!self)
            co_return;
        _isPrintingCurrentPage = false;
        Q_EMIT message(notShown.value_or(QStringLiteral("Error generating temporary document!")));
    }
}

void PdfPreviewPageState::_onLayerChoiceChanged(const LayerChoice& choice) {
    if (!_documentPath)
        return;
    _layerChoice = choice;
    ++m_layerGeneration;
    _showLayerChoice();
}

QCoro::Task<> PdfPreviewPageState::_showLayerChoice() {
    QPointer<PdfPreviewPageState> self(this);
    const int generation = m_layerGeneration;
    const QString path = _documentPath.value_or(QString());
    const std::optional<LayerChoice> choice = _layerChoice; // none: the default configuration
    _isApplyingLayers = true;
    try {
        auto build = [path, choice] { return PdfEngine::writeDocumentWithLayers(path, choice); };
        QFuture<QString> building = QtConcurrent::run(ViewerThreads::pool(), build);
        const QString built = co_await building;
        if (!self || generation != m_layerGeneration) {
            QFile::remove(built);
            co_return; // a later choice is on its way
        }
        Q_EMIT layerDocumentReady(built);
    } catch (...) {
        Diagnostics::write(QStringLiteral("The chosen layers cannot be shown: ") +
                           failureText(std::current_exception()));
        if (!self || generation != m_layerGeneration)
            co_return;
        _isApplyingLayers = false;
        Q_EMIT message(loadErrorText);
    }
}

void PdfPreviewPageState::layerDocumentShown() {
    _isApplyingLayers = false;
}
