/*
 * Shows one opened PDF: a side panel with Back, print tiles, the bookmark outline, layers and zoom
 * and page controls, next to a viewing area that stacks a message label and the PDF view, with a
 * find bar and a loading layer floating over them. On first show the route arguments give the
 * path, which goes to ViewerController for rendering while a worker reads the same file with QPDF
 * for the outline, layers and page frames. Controller signals and user actions only change the
 * page's fields and then call redraw(), which sets every widget from those fields. Printing and
 * layer choices build temporary files on the worker pool in coroutines that check, after each
 * wait, that the page still exists.
 */
#include "document_viewer_page.h"

#include "bookmark_tree_view.h"
#include "layer_panel.h"
#include "utils/failure_text.h"
#include "viewer_controller.h"
#include "viewer_find_bar.h"
#include "viewer_pdf_view.h"
#include "viewer_print_button.h"
#include "viewer_source.h"

#include "components/app_footer.h"
#include "components/app_icons.h"
#include "components/app_styles.h"
#include "components/message_bar.h"
#include "components/progress_spinner.h"
#include "navigation/open_print_preview.h"
#include "pdf/bookmark_parser.h"
#include "pdf/document_layers.h"
#include "pdf/layer_application.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "viewer/bookmark_tree_model.h"
#include "viewer/preview_page_file.h"
#include "viewer/shown_page.h"
#include "viewer/viewer_navigation.h"
#include "viewer/viewer_threads.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace {

// Section heading in small bold grey letters with extra letter spacing, used for PRINT, NAVIGATION
// and LAYERS.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font(AppStyles::fontFamily);
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    label->setPalette(palette);
    return label;
}

// A one-pixel horizontal rule; with the border off, the stylesheet background is what draws the
// line.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return line;
}

// Flat icon button drawn navy. The accessible name is the tooltip, so screen readers announce the
// same word the user sees on hover.
QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    QIcon themed = AppIcons::icon(icon, AppColors::navy);
    // Grey pixmaps for the Disabled mode at several sizes let QIcon pick a close size at any pixel
    // ratio, so disabled zoom and page buttons look grey rather than a faded navy.
    for (const int size : {16, 20, 24, 32})
        themed.addPixmap(AppIcons::pixmap(icon, AppColors::grey, size), QIcon::Disabled);
    button->setIcon(themed);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The white layer over the content while the viewer opens the document.
class LoadingLayer : public QWidget {
public:
    // Not placed in any layout: placeOverlays() gives it the content's geometry and a mask, and
    // redraw() decides whether it is visible.
    explicit LoadingLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: white;"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        layout->addWidget(new ProgressSpinner(40, 4, AppColors::navy, this), 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        auto* text = new QLabel(QStringLiteral("Loading document..."), this);
        text->setFont(AppStyles::bodyText().font());
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
};

} // namespace

// Builds the widget tree, wires the controller, find bar and shortcuts, then draws the empty
// state; the document itself is read only on first show.
PdfPreviewPage::PdfPreviewPage(const RouteArguments& arguments, QWidget* parent)
    : QWidget(parent), _viewerController(new ViewerController(this)), m_arguments(arguments) {
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // m_content must exist before this call, because buildSidePanel() parents the panel to it.
    m_sidePanel = buildSidePanel();
    row->addWidget(m_sidePanel);

    m_viewingArea = new QWidget(m_content);
    m_viewingArea->setObjectName(QStringLiteral("viewerViewingArea"));
    m_viewingArea->setAttribute(Qt::WA_StyledBackground);
    m_viewingArea->setStyleSheet(QStringLiteral("#viewerViewingArea { background: #EEEEEE; }"));
    // Index 0 holds the message label and index 1 the PDF view; redraw() picks between them.
    m_viewingStack = new QStackedLayout(m_viewingArea);
    m_viewingMessage = new QLabel(QStringLiteral("No document loaded"), m_viewingArea);
    m_viewingMessage->setAlignment(Qt::AlignCenter);
    m_viewingMessage->setFont(AppStyles::bodyText().font());
    m_viewingMessage->setTextFormat(Qt::PlainText);
    m_view = new ViewerPdfView(m_viewingArea);
    QPalette viewPalette = m_view->palette();
    viewPalette.setColor(QPalette::Dark, QColor(0xEE, 0xEE, 0xEE)); // the area behind the pages
    m_view->setPalette(viewPalette);
    m_view->setFrameShape(QFrame::NoFrame);
    m_viewingStack->addWidget(m_viewingMessage);
    m_viewingStack->addWidget(m_view);
    // Parented to the viewing area but not added to its stack, so it floats over the view and
    // placeOverlays() positions it.
    m_findBar = new ViewerFindBar(m_viewingArea);
    // Resizes of the viewing area reach eventFilter(), which keeps the find bar pinned to its top
    // right corner.
    m_viewingArea->installEventFilter(this);
    row->addWidget(m_viewingArea, 1);
    outer->addWidget(m_content, 1);
    outer->addWidget(new AppFooter(this));

    // A direct child of the page, outside the outer layout, so it can lie over m_content.
    m_loadingLayer = new LoadingLayer(this);
    m_loadingLayer->hide();

    _viewerController->attach(m_view);
    connect(_viewerController, &ViewerController::documentLoaded, this, &PdfPreviewPage::_onDocumentLoaded);
    connect(_viewerController, &ViewerController::pageChanged, this, &PdfPreviewPage::_onPageChanged);
    // Sets _viewerFailed so redraw() puts loadErrorText in place of the view and hides the loading
    // layer.
    connect(_viewerController, &ViewerController::loadFailed, this, [this] {
        Diagnostics::write(QStringLiteral("The viewer cannot open the document: ") +
                           _documentPath.value_or(QString()));
        _viewerFailed = true;
        redraw();
    });
    // Scrolls to the top of the first match rectangle (0 when none is given) and marks every
    // rectangle of the match.
    connect(m_findBar, &ViewerFindBar::matchSelected, this,
            [this](int page, const QList<QRectF>& rectangles) {
                const qreal top = rectangles.isEmpty() ? 0.0 : rectangles.first().top();
                _viewerController->revealOnPage(page, top);
                m_view->setMarkedMatch(page, rectangles);
            });
    // The find bar asks for the page on demand, so a search starts from whatever page is current
    // at that moment.
    m_findBar->setCurrentPageSource([this] { return _currentPage; });
    // Page 0 with no rectangles removes the mark.
    connect(m_findBar, &ViewerFindBar::matchCleared, this, [this] { m_view->setMarkedMatch(0, {}); });
    connect(m_findBar, &ViewerFindBar::closed, this, [this] { m_view->setFocus(); });

    // The platform's keys (Command on macOS, where F3 is Mission Control and
    // Command+G finds the next match) and the same keys with Control and Meta,
    // F3 and Shift+F3 everywhere.
    auto keys = [](QKeySequence::StandardKey standard, std::initializer_list<QKeyCombination> own) {
        // The platform's bindings come first and the listed extra keys follow; repeats between the
        // two are dropped later by addShortcuts().
        QList<QKeySequence> all = QKeySequence::keyBindings(standard);
        for (const QKeyCombination key : own)
            all.append(QKeySequence(key));
        return all;
    };
    addShortcuts(keys(QKeySequence::Print, {Qt::ControlModifier | Qt::Key_P, Qt::MetaModifier | Qt::Key_P}),
                 [this] { startPrintCurrentPage(); });
    addShortcuts(keys(QKeySequence::Find, {Qt::ControlModifier | Qt::Key_F, Qt::MetaModifier | Qt::Key_F}),
                 [this] { openFind(); });
    addShortcuts(
        keys(QKeySequence::ZoomIn, {Qt::ControlModifier | Qt::Key_Plus, Qt::MetaModifier | Qt::Key_Plus,
                                    Qt::ControlModifier | Qt::Key_Equal, Qt::MetaModifier | Qt::Key_Equal}),
        [this] { _zoomIn(); });
    addShortcuts(
        keys(QKeySequence::ZoomOut, {Qt::ControlModifier | Qt::Key_Minus, Qt::MetaModifier | Qt::Key_Minus}),
        [this] { _zoomOut(); });
    // Ctrl or Meta with 0 resets to 1.0, which _setZoom() still clamps into the allowed range.
    addShortcuts({QKeySequence(Qt::ControlModifier | Qt::Key_0), QKeySequence(Qt::MetaModifier | Qt::Key_0)},
                 [this] { _setZoom(1.0); });
    addShortcuts(keys(QKeySequence::FindNext, {Qt::Key_F3}), [this] { m_findBar->next(); });
    addShortcuts(keys(QKeySequence::FindPrevious, {Qt::ShiftModifier | Qt::Key_F3}),
                 [this] { m_findBar->previous(); });

    // With no path yet this shows "No document loaded" and disables the print buttons.
    redraw();
}

PdfPreviewPage::~PdfPreviewPage() {
    // A long document's structure (every object QPDF has read) and its
    // outline's entries, made on the opening worker, take long to free: that
    // happens on a worker, never while the window waits. A print job still
    // building from the structure keeps it until it ends. The worker starts
    // once this screen's widgets are gone: freeing them meanwhile waits for
    // the allocator locks that the worker takes by the ten thousand.
    struct Held {
        // Shared with any print build that captured it, so the structure is freed only when the
        // last holder lets go.
        std::shared_ptr<OpenedPdf> pdf;
        QList<BookmarkNodePtr> bookmarks;
        BookmarkTreeModel::Outline rows;
    };
    // std::exchange leaves _bookmarks empty, and takeOutline() moves the rows out of the tree's
    // model, so nothing left on this page still owns them.
    auto held = std::make_shared<Held>(
        Held{std::move(_pdfDocument), std::exchange(_bookmarks, {}), m_tree->outline()->takeOutline()});
    // Queued on qApp rather than on this page: a call queued on an object being destroyed would be
    // dropped, while qApp runs it on a later turn of the event loop.
    QMetaObject::invokeMethod(
        qApp, [held = std::move(held)]() mutable { ViewerThreads::releaseOnWorker(std::move(held)); },
        Qt::QueuedConnection);
}

// Fixed-width column built top to bottom: Back and logo, print tiles, outline, layers, zoom row,
// page row.
QWidget* PdfPreviewPage::buildSidePanel() {
    auto* panel = new QWidget(m_content);
    panel->setObjectName(QStringLiteral("viewerSidePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("#viewerSidePanel { background: white; border-right: 1px solid #E0E0E0; }"));
    panel->setFixedWidth(sidePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 13, 8);
    layout->setSpacing(8);

    auto* backRow = new QHBoxLayout;
    m_back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), panel);
    // Navigator::of() can return null when the page is not inside a navigator, in which case Back
    // does nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    backRow->addWidget(m_back);
    auto* logo = new QLabel(panel);
    // Scaled to 36 logical pixels times the screen's ratio, then tagged with that ratio so it
    // draws 36 px tall and sharp; at ratio 2 it is scaled to 72 device pixels. A missing resource
    // leaves the label empty.
    const QPixmap logoImage(QStringLiteral(":/assets/images/tavrel-logo.png"));
    if (!logoImage.isNull()) {
        QPixmap scaled = logoImage.scaledToHeight(qRound(36 * devicePixelRatioF()), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatioF());
        logo->setPixmap(scaled);
    }
    backRow->addWidget(logo, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addLayout(backRow);
    layout->addWidget(divider(panel));

    layout->addWidget(heading(QStringLiteral("PRINT"), panel));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(6);
    m_printCurrent = new PrintButton(
        QStringLiteral("description"), QStringLiteral("Current\nPage"), AppColors::green,
        [this] { startPrintCurrentPage(); }, panel);
    m_printMultiple = new PrintButton(
        QStringLiteral("content_copy"), QStringLiteral("Multiple\nPages"), AppColors::navy,
        [this] { _handlePrintMultiplePages(); }, panel);
    tiles->addWidget(m_printCurrent, 1);
    tiles->addWidget(m_printMultiple, 1);
    layout->addLayout(tiles);
    layout->addWidget(divider(panel));

    m_navigationHeading = heading(QStringLiteral("NAVIGATION"), panel);
    layout->addWidget(m_navigationHeading);
    auto* bookmarkArea = new QWidget(panel);
    // Three pages (empty, busy spinner, tree) among which redraw() chooses according to path,
    // loading state and bookmarks.
    m_bookmarkArea = new QStackedLayout(bookmarkArea);
    m_bookmarkEmpty = new QWidget(bookmarkArea);
    m_bookmarkBusy = new QWidget(bookmarkArea);
    auto* busyLayout = new QVBoxLayout(m_bookmarkBusy);
    busyLayout->addWidget(new ProgressSpinner(32, 3, AppColors::navy, m_bookmarkBusy), 0, Qt::AlignCenter);
    m_tree = new BookmarkTreeView(bookmarkArea);
    // The tree's own vertical scroll bar, kept for scrolling the outline.
    _bookmarkScrollController = m_tree->verticalScrollBar();
    connect(m_tree, &BookmarkTreeView::rowTapped, this, &PdfPreviewPage::_onBookmarkTap);
    m_bookmarkArea->addWidget(m_bookmarkEmpty);
    m_bookmarkArea->addWidget(m_bookmarkBusy);
    m_bookmarkArea->addWidget(m_tree);
    layout->addWidget(bookmarkArea, 1);

    m_layersHeading = heading(QStringLiteral("LAYERS"), panel);
    layout->addWidget(m_layersHeading);
    m_layerPanel = new LayerPanel(panel);
    connect(m_layerPanel, &LayerPanel::choiceChanged, this, &PdfPreviewPage::_onLayerChoiceChanged);
    layout->addWidget(m_layerPanel, 1);
    layout->addWidget(divider(panel));

    auto* zoomRow = new QHBoxLayout;
    zoomRow->addStretch(1);
    m_zoomOut = iconButton(QStringLiteral("zoom_out"), QStringLiteral("Zoom out"), panel);
    m_zoomIn = iconButton(QStringLiteral("zoom_in"), QStringLiteral("Zoom in"), panel);
    // A fixed width keeps the zoom buttons still as the length of the percentage text changes.
    m_zoomLabel = new QLabel(panel);
    m_zoomLabel->setFixedWidth(48);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setFont(AppStyles::bodyText().font());
    connect(m_zoomOut, &QToolButton::clicked, this, &PdfPreviewPage::_zoomOut);
    connect(m_zoomIn, &QToolButton::clicked, this, &PdfPreviewPage::_zoomIn);
    zoomRow->addWidget(m_zoomOut);
    zoomRow->addWidget(m_zoomLabel);
    zoomRow->addWidget(m_zoomIn);
    zoomRow->addStretch(1);
    layout->addLayout(zoomRow);

    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(4);
    pageRow->addStretch(1);
    m_previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous page"), panel);
    m_next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Next page"), panel);
    // Holds the typed page number; after each submit, and on every page change, it is reset to the
    // current page.
    _pageInputController = new QLineEdit(panel);
    _pageInputController->setFixedWidth(40);
    _pageInputController->setAlignment(Qt::AlignCenter);
    _pageInputController->setInputMethodHints(Qt::ImhDigitsOnly);
    _pageInputController->setAccessibleName(QStringLiteral("Page number"));
    _pageInputController->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 2px; }"));
    m_totalLabel = new QLabel(panel);
    m_totalLabel->setFont(AppStyles::bodyText().font());
    connect(m_previous, &QToolButton::clicked, this, &PdfPreviewPage::_previousPage);
    connect(m_next, &QToolButton::clicked, this, &PdfPreviewPage::_nextPage);
    connect(_pageInputController, &QLineEdit::returnPressed, this, &PdfPreviewPage::_submitPageInput);
    pageRow->addWidget(m_previous);
    pageRow->addWidget(_pageInputController);
    pageRow->addWidget(m_totalLabel);
    pageRow->addWidget(m_next);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);
    return panel;
}

// Adds one QShortcut per key, skipping empty sequences and keys already taken; two shortcuts on
// the same key in the same context would be ambiguous and neither would fire.
void PdfPreviewPage::addShortcuts(const QList<QKeySequence>& keys, std::function<void()> action) {
    for (const QKeySequence& key : keys) {
        if (key.isEmpty() || m_shortcutKeys.contains(key))
            continue;
        m_shortcutKeys.append(key);
        auto* shortcut = new QShortcut(key, this);
        // Active only while focus is in this page or one of its children, so a page left under
        // another screen does not react.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
}

// Arguments are read on the first show, not in the constructor; taking focus here lets the
// shortcuts and keyPressEvent() work at once.
void PdfPreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_didReadArguments) {
        setFocus(Qt::OtherFocusReason);
        _readArguments();
    }
}

// Runs at most once: the flag is set before the early returns, so missing arguments are not read
// again on a later show.
void PdfPreviewPage::_readArguments() {
    if (_didReadArguments)
        return;
    _didReadArguments = true;
    if (m_arguments.isEmpty())
        return;
    if (m_arguments.contains(QStringLiteral("documentId"))) {
        _documentId = m_arguments.value(QStringLiteral("documentId"));
        Diagnostics::write(QStringLiteral("documentId: ") + *_documentId);
    }
    const QString path = m_arguments.value(QStringLiteral("documentPath"));
    if (path.isEmpty()) {
        // Without a path the page stays on "No document loaded" with print disabled.
        Diagnostics::write(QStringLiteral("Nessun documentPath fornito negli arguments."));
        return;
    }
    _documentPath = path;
    // Loading is marked and drawn before open() so the loading layer and the busy outline appear
    // immediately.
    _isLoading = true;
    redraw();
    // The viewer renders the file while _extractBookmarks() reads it again with QPDF; the returned
    // task is not awaited and runs on its own.
    _viewerController->open(path);
    _extractBookmarks();
}

namespace {

// What the side panel and find need from the document, read with QPDF on a worker.
struct DocumentOutline {
    // The QPDF structure, later kept by the page for print builds.
    std::shared_ptr<OpenedPdf> pdf;
    QList<BookmarkNodePtr> bookmarks;
    BookmarkTreeModel::Outline rows;
    DocumentLayers layers;
    QList<MatchGeometry::PageFrame> frames;
};

} // namespace

// Reads the file with QPDF on the worker pool and, back on the UI thread, fills the outline, layer
// panel and find frames. The path is copied before the wait and the QPointer shows whether the
// page still exists after it.
QCoro::Task<> PdfPreviewPage::_extractBookmarks() {
    QPointer<PdfPreviewPage> self(this);
    const QString path = _documentPath.value_or(QString());
    try {
        // A damaged cross-reference table makes QPDF scan the whole file: never on the UI thread.
        auto read = [path] {
            DocumentOutline outline;
            outline.pdf = std::make_shared<OpenedPdf>(OpenedPdf::readFile(path));
            outline.bookmarks = PdfEngine::parseBookmarks(*outline.pdf);
            outline.rows = BookmarkTreeModel::Outline(outline.bookmarks);
            // A layer failure is caught here so bookmarks and frames are still delivered.
            try {
                outline.layers = readDocumentLayers(outline.pdf->qpdf());
            } catch (const PdfError& e) {
                // The document still shows, as it is, without a layer panel.
                Diagnostics::write(QStringLiteral("The document's layers cannot be read: ") + e.message());
            }
            // One frame per page in page order; any failure clears the whole list, so the frames
            // either match every page or are absent.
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
        // Results are moved into the page only on the UI thread, after the wait.
        _pdfDocument = std::move(outline.pdf);
        _bookmarks = std::move(outline.bookmarks);
        _layers = std::move(outline.layers);
        m_layerPanel->setLayers(_layers);
        m_findBar->setPageFrames(std::move(outline.frames));
        m_tree->setPreparedOutline(std::move(outline.rows));
        // Ends loading: redraw() swaps the busy spinner for the tree when there are bookmarks, or
        // for the empty page when not.
        _isLoading = false;
        redraw();
        // Marked, not opened: the outline opens as the user moves through the pages.
        m_tree->showActiveFor(_currentPage, false);
        // Qt PDF follows the file's own usage states; the panel shows the default configuration.
        if (!_layers.isEmpty() && !_layerChoice)
            _showLayerChoice();
    } catch (...) {
        // Any failure, including reading the file, ends loading and reports loadErrorText; the
        // view keeps whatever the controller shows, only the panel goes without outline and
        // layers.
        Diagnostics::write(QStringLiteral("Errore durante il caricamento del PDF da arguments: ") +
                           failureText(std::current_exception()));
        if (!self)
            co_return;
        _isLoading = false;
        redraw();
        showMessage(loadErrorText);
    }
}

// Called when the controller has the document: page 1, the real page count, and a find source. A
// zoom chosen before loading finished is applied now.
void PdfPreviewPage::_onDocumentLoaded() {
    _isDocumentLoaded = true;
    _totalPages = _viewerController->pageCount();
    _currentPage = 1;
    _pageInputController->setText(QStringLiteral("1"));
    // The find bar searches the controller's file source and needs the page count to bound its
    // pages.
    m_findBar->setSource(_viewerController->fileSource(), _totalPages);
    redraw();
    if (_viewerController->zoomLevel() != _zoomLevel)
        _viewerController->setZoomLevel(_zoomLevel);
}

// Keeps the page box, the count and the outline's highlighted entry in step with the view's page.
void PdfPreviewPage::_onPageChanged(int page) {
    _currentPage = page;
    _totalPages = _viewerController->pageCount();
    _pageInputController->setText(QString::number(page));
    redraw();
    _scrollToSelectedBookmark();
    // Comparing first avoids setting an unchanged zoom again.
    if (_viewerController->zoomLevel() != _zoomLevel)
        _viewerController->setZoomLevel(_zoomLevel);
}

void PdfPreviewPage::_setZoom(double zoom) {
    // Clamped into [_minZoom, _maxZoom]; redraw() then disables whichever zoom button has reached
    // its limit.
    _zoomLevel = std::clamp(zoom, _minZoom, _maxZoom);
    redraw();
    if (_viewerController->zoomLevel() != _zoomLevel)
        _viewerController->setZoomLevel(_zoomLevel);
}

void PdfPreviewPage::_zoomIn() {
    // One zoom step up from the current level, as ViewerNavigation::stepZoom() computes it.
    _zoomLevel = ViewerNavigation::stepZoom(_zoomLevel, +1);
    redraw();
    if (_viewerController->zoomLevel() != _zoomLevel)
        _viewerController->setZoomLevel(_zoomLevel);
}

void PdfPreviewPage::_zoomOut() {
    _zoomLevel = ViewerNavigation::stepZoom(_zoomLevel, -1);
    redraw();
    if (_viewerController->zoomLevel() != _zoomLevel)
        _viewerController->setZoomLevel(_zoomLevel);
}

void PdfPreviewPage::_previousPage() {
    _viewerController->previousPage();
}

void PdfPreviewPage::_nextPage() {
    _viewerController->nextPage();
}

// parsePageInput() yields nothing for text that is not a page within _totalPages; a valid page is
// jumped to. Either way the box shows the current page again, and a jump's pageChanged updates it
// afterwards.
void PdfPreviewPage::_submitPageInput() {
    const std::optional<int> page =
        ViewerNavigation::parsePageInput(_pageInputController->text(), _totalPages);
    if (page)
        _viewerController->jumpToPage(*page);
    _pageInputController->setText(QString::number(_currentPage));
}

// Checked here as well as in the coroutine, so a repeated key press does not start a second task.
void PdfPreviewPage::startPrintCurrentPage() {
    if (_isPrintingCurrentPage)
        return; // one file at a time: the first run opens its screen before another starts
    _handlePrintCurrentPage();
}

// Writes the current page as a one-page PDF on the worker pool and hands its path to the print
// preview. Values the build needs are copied first, so changes made while it runs do not reach it.
QCoro::Task<> PdfPreviewPage::_handlePrintCurrentPage() {
    if (_isPrintingCurrentPage)
        co_return;
    if (!_pdfDocument || !_documentPath) {
        Diagnostics::write(QStringLiteral("No PDF loaded"));
        showMessage(QStringLiteral("No document loaded!"));
        co_return;
    }
    QPointer<PdfPreviewPage> self(this);
    _isPrintingCurrentPage = true;
    // The controller's page is 1-based and the writers take an index: page 3 becomes index 2.
    const int pageNumber = _viewerController->currentPageNumber();
    const std::shared_ptr<OpenedPdf> source = _pdfDocument;
    const QString documentId = _documentId.value_or(QStringLiteral("unknown"));
    const std::optional<LayerChoice> choice = _layerChoice;
    const QString shownFile = *_documentPath;
    const bool layered = !_layers.isEmpty();
    try {
        auto build = [source, pageNumber, choice, shownFile, layered] {
            // The page as numbered on screen. A document with layers is shown as the
            // engine rewrote it, numbered as the engine numbers it.
            const QString path = layered ? PreviewPageFile::write(*source, pageNumber - 1)
                                         : ShownPage::writePageFile(*source, shownFile, pageNumber - 1);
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
        // Cleared before the preview opens, so the next print request is accepted once this one
        // has handed over its file.
        _isPrintingCurrentPage = false;
        // openPrintPreview may be unset, in which case the built file is not shown.
        if (openPrintPreview)
            openPrintPreview(this, path, documentId, _layerChoice);
    } catch (const ShownPage::NotFound& e) {
        // A missing page reports its own message to the user; other failures show a generic one.
        Diagnostics::write(QStringLiteral("Error generating temporary PDF: ") + e.message());
        if (!self)
            co_return;
        _isPrintingCurrentPage = false;
        showMessage(e.message());
    } catch (...) {
        Diagnostics::write(QStringLiteral("Error generating temporary PDF: ") +
                           failureText(std::current_exception()));
        if (!self)
            co_return;
        _isPrintingCurrentPage = false;
        showMessage(QStringLiteral("Error generating temporary document!"));
    }
}

// Opens the multi-page print screen starting from the current page, on the UI thread; any
// exception from it is logged and shown as a message.
void PdfPreviewPage::_handlePrintMultiplePages() {
    if (!openPrintPreviewMultiple)
        return;
    try {
        openPrintPreviewMultiple(this, _documentPath.value_or(QString()),
                                 _documentId.value_or(QStringLiteral("unknown")), _currentPage, _layerChoice);
    } catch (...) {
        Diagnostics::write(QStringLiteral("Errore apertura multipagina: ") +
                           failureText(std::current_exception()));
        showMessage(QStringLiteral("Impossibile aprire la stampa multipagina"));
    }
}

// Each new choice raises the generation so a build still running for an earlier choice throws its
// result away.
void PdfPreviewPage::_onLayerChoiceChanged(const LayerChoice& choice) {
    if (!_documentPath)
        return;
    _layerChoice = choice;
    ++m_layerGeneration;
    _showLayerChoice();
}

// Writes the document with the chosen layers on the worker pool and shows it. With choices A then
// B, A's build returns holding generation 1 while the page holds 2, so its file is deleted and
// only B is shown.
QCoro::Task<> PdfPreviewPage::_showLayerChoice() {
    QPointer<PdfPreviewPage> self(this);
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
        showLayerDocument(built);
    } catch (...) {
        Diagnostics::write(QStringLiteral("The chosen layers cannot be shown: ") +
                           failureText(std::current_exception()));
        // Only the latest choice reports a failure; an older one ends silently.
        if (!self || generation != m_layerGeneration)
            co_return;
        _isApplyingLayers = false;
        showMessage(loadErrorText);
    }
}

// Also the end of every successful _showLayerChoice(); layerChoiceShown tells listeners the new
// rendering is in place.
void PdfPreviewPage::showLayerDocument(const QString& path) {
    // Same pages, same sizes: the same scroll position shows the same spot at
    // the same zoom. The render thread reads the new document itself, from its
    // temporary file, which goes when no thread reads it any more.
    _viewerController->showSource(ViewerSource::temporaryFile(path));
    _isApplyingLayers = false;
    Q_EMIT layerChoiceShown();
}

void PdfPreviewPage::_scrollToSelectedBookmark() {
    // No bookmarks means no tree to scroll.
    if (_bookmarks.isEmpty())
        return;
    m_tree->showActiveFor(_currentPage);
}

void PdfPreviewPage::_onBookmarkTap(const BookmarkNodePtr& node) {
    Diagnostics::write(QStringLiteral("Tap su bookmark: ") + node->title());
    // Entries without a destination are only logged.
    if (!node->pageNumber()) {
        Diagnostics::write(QStringLiteral("Bookmark senza destinazione"));
        return;
    }
    Diagnostics::write(QStringLiteral("Salto a pagina: ") + QString::number(*node->pageNumber()));
    _viewerController->jumpToPage(*node->pageNumber());
}

// The find bar has a source only after _onDocumentLoaded(), so find does nothing before that.
void PdfPreviewPage::openFind() {
    if (!_isDocumentLoaded)
        return;
    m_findBar->open();
    placeOverlays();
}

void PdfPreviewPage::showMessage(const QString& text) {
    MessageBar::show(this, text);
}

// Sets every widget from the page's fields alone, so it can be called after any change and in any
// order.
void PdfPreviewPage::redraw() {
    const bool hasPath = _documentPath.has_value();
    // Enabled as soon as there is a path, even while loading; the print handler itself refuses
    // when no QPDF structure is held yet.
    m_printCurrent->setButtonEnabled(hasPath);
    m_printMultiple->setButtonEnabled(hasPath);

    const bool showTree = hasPath && !_isLoading && !_bookmarks.isEmpty();
    m_navigationHeading->setVisible(showTree);
    // No path shows the empty page, a path still loading shows the spinner, loaded bookmarks show
    // the tree, and anything else the empty page.
    if (!hasPath)
        m_bookmarkArea->setCurrentWidget(m_bookmarkEmpty);
    else if (_isLoading)
        m_bookmarkArea->setCurrentWidget(m_bookmarkBusy);
    else if (showTree)
        m_bookmarkArea->setCurrentWidget(m_tree);
    else
        m_bookmarkArea->setCurrentWidget(m_bookmarkEmpty);
    const bool showLayers = hasPath && !_isLoading && !_layers.isEmpty();
    m_layersHeading->setVisible(showLayers);
    m_layerPanel->setVisible(showLayers);

    m_zoomLabel->setText(ViewerNavigation::zoomPercentText(_zoomLevel));
    m_zoomOut->setEnabled(_zoomLevel > _minZoom);
    m_zoomIn->setEnabled(_zoomLevel < _maxZoom);
    // Previous from page 2 on; Next while below the total. Before loading the total is 0, so Next
    // stays disabled.
    m_previous->setEnabled(_currentPage >= 2);
    m_next->setEnabled(_currentPage < _totalPages);
    m_totalLabel->setText(QStringLiteral("/ ") + QString::number(_totalPages));

    if (!hasPath) {
        m_viewingMessage->setText(QStringLiteral("No document loaded"));
        m_viewingStack->setCurrentWidget(m_viewingMessage);
    } else if (_viewerFailed) {
        m_viewingMessage->setText(loadErrorText);
        m_viewingStack->setCurrentWidget(m_viewingMessage);
    } else {
        m_viewingStack->setCurrentWidget(m_view);
    }

    // Shown from having a path until the controller reports the document loaded or failed.
    m_loadingLayer->setVisible(hasPath && !_isDocumentLoaded && !_viewerFailed);
    placeOverlays();
}

// Positions the overlays that no layout manages: the loading layer over the content and the find
// bar in the viewing area.
void PdfPreviewPage::placeOverlays() {
    // The loading layer covers the content but never the Back button.
    m_loadingLayer->setGeometry(m_content->geometry());
    // The Back button's position is mapped to the page and then made relative to m_content, since
    // the layer takes m_content's geometry.
    const QRect back(m_back->mapTo(this, QPoint(0, 0)) - m_content->pos(), m_back->size());
    // The mask cuts a hole 4 px larger than Back on each side, so Back stays visible and clickable
    // while the document loads.
    m_loadingLayer->setMask(QRegion(m_loadingLayer->rect()).subtracted(QRegion(back.adjusted(-4, -4, 4, 4))));
    if (m_loadingLayer->isVisible())
        m_loadingLayer->raise();
    const QSize hint = m_findBar->sizeHint();
    // Find bar coordinates are in the viewing area, its parent: 24 px from the right edge and 12
    // px from the top, at its preferred size.
    m_findBar->setGeometry(m_viewingArea->width() - hint.width() - 24, 12, hint.width(), hint.height());
}

void PdfPreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool PdfPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewingArea && event->type() == QEvent::Resize)
        placeOverlays();
    // The base result is returned, so the resize still reaches the viewing area.
    return QWidget::eventFilter(watched, event);
}

void PdfPreviewPage::keyPressEvent(QKeyEvent* event) {
    // Page keys act only without modifiers and once the document is loaded; everything else goes
    // to the base class.
    if (event->modifiers() == Qt::NoModifier && _isDocumentLoaded) {
        switch (event->key()) {
        case Qt::Key_PageUp:
            _viewerController->previousPage();
            return;
        case Qt::Key_PageDown:
            _viewerController->nextPage();
            return;
        case Qt::Key_Home:
            _viewerController->jumpToPage(1);
            return;
        case Qt::Key_End:
            _viewerController->jumpToPage(_viewerController->pageCount());
            return;
        // Escape closes an open find bar; when none is open it goes on to the base class.
        case Qt::Key_Escape:
            if (m_findBar->isVisible()) {
                m_findBar->close();
                return;
            }
            break;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}
