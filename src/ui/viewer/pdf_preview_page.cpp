/*
 * Builds the document viewer screen from a fixed-width side panel, a viewing area and a footer.
 * The side panel holds back, print, project, outline, layers, zoom, actual size and page
 * navigation controls. The viewing area stacks a message label over the page view and carries a
 * floating find bar, and a loading layer can cover the content. A PdfPreviewPageState holds the
 * screen's state: its changed signal drives redraw(), which enables, shows or hides widgets from
 * that state. Controller and find-bar signals, shortcuts, keys and buttons feed back into the
 * state or the controller. The screen also follows the screen its window is on, keeping the
 * actual-size zoom in step with that screen's calibration and pixel ratio.
 */
#include "pdf_preview_page.h"

#include "bookmark_tree_view.h"
#include "layer_panel.h"
#include "print_button.h"
#include "screen_size_check_dialog.h"
#include "utils/failure_text.h"
#include "viewer_controller.h"
#include "viewer_find_bar.h"
#include "viewer_pdf_view.h"
#include "viewer_source.h"

#include "components/app_footer.h"
#include "components/app_icons.h"
#include "components/app_styles.h"
#include "components/message_bar.h"
#include "components/progress_spinner.h"
#include "components/screen_identity_of.h"
#include "components/secondary_button.h"
#include "navigation/open_print_preview.h"
#include "projector/projector_panel.h"
#include "utils/diagnostics.h"
#include "viewer/shown_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

// A small, bold, letter-spaced grey label used for each side-panel section title.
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

// A one-pixel horizontal rule between side-panel sections, coloured through its stylesheet
// background.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return line;
}

// A navy icon with grey pixmaps registered for the disabled state at 16, 20, 24 and 32 pixels, so
// a disabled button looks grey at each of those sizes. The tooltip doubles as the accessible name.
QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    QIcon themed = AppIcons::icon(icon, AppColors::navy);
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
    // A spinner and a text centred between two stretches on a white styled background.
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

// Sets up in a fixed order: layouts and widgets, attaching the controller, signal connections,
// shortcuts, and finally tab order and a first redraw.
PdfPreviewPage::PdfPreviewPage(const RouteArguments& arguments, QWidget* parent)
    : QWidget(parent), _viewerController(new ViewerController(this)), m_arguments(arguments),
      m_state(new PdfPreviewPageState(&ShownPage::writePageFile, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Document viewer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    m_contentRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // buildSidePanel needs m_content and m_state to exist already, and it creates m_tree,
    // m_layerPanel and the other controls that the connections below use.
    m_sidePanel = buildSidePanel();
    row->addWidget(m_sidePanel);

    m_viewingArea = new QWidget(m_content);
    m_viewingArea->setObjectName(QStringLiteral("viewerViewingArea"));
    m_viewingArea->setAttribute(Qt::WA_StyledBackground);
    m_viewingArea->setStyleSheet(QStringLiteral("#viewerViewingArea { background: #EEEEEE; }"));
    // The stack holds the message label and the page view; redraw shows the label whenever the
    // state has viewing-area text.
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
    m_view->setAccessibleName(QStringLiteral("Document pages"));
    m_viewingStack->addWidget(m_viewingMessage);
    m_viewingStack->addWidget(m_view);
    // The find bar is a child of the viewing area but outside the stack, so it floats over the
    // pages. placeOverlays positions it, and the event filter re-places it whenever the area
    // resizes.
    m_findBar = new ViewerFindBar(m_viewingArea);
    m_viewingArea->installEventFilter(this);
    row->addWidget(m_viewingArea, 1);
    outer->addWidget(m_content, 1);
    outer->addWidget(new AppFooter(this));

    // The loading layer is a child of the page rather than of the content, so placeOverlays can
    // set it over the content's geometry and mask out the Back button.
    m_loadingLayer = new LoadingLayer(this);
    m_loadingLayer->hide();

    _viewerController->attach(m_view);
    // Once loaded, the document goes to the find bar for searching, and the state learns the page
    // count.
    connect(_viewerController, &ViewerController::documentLoaded, this, [this] {
        m_findBar->setSource(_viewerController->fileSource(), _viewerController->pageCount());
        m_state->_onDocumentLoaded(_viewerController->pageCount());
    });
    connect(_viewerController, &ViewerController::pageChanged, this,
            [this](int page) { m_state->_onPageChanged(page, _viewerController->pageCount()); });
    connect(_viewerController, &ViewerController::loadFailed, m_state, &PdfPreviewPageState::_onLoadFailed);

    // Every state change refreshes the whole panel through redraw.
    connect(m_state, &PdfPreviewPageState::changed, this, &PdfPreviewPage::redraw);
    connect(m_state, &PdfPreviewPageState::openRequested, _viewerController, &ViewerController::open);
    // After the state reads the document, its layers go to the layer panel and its page frames
    // move to the find bar; the new layer rows need the tab order rebuilt.
    connect(m_state, &PdfPreviewPageState::documentRead, this, [this] {
        m_layerPanel->setLayers(m_state->_layers);
        m_findBar->setPageFrames(m_state->takePageFrames());
        orderTabs(); // the layer panel's rows are new
    });
    connect(m_state, &PdfPreviewPageState::pageChanged, this,
            [this](int page) { _pageInputController->setText(QString::number(page)); });
    connect(m_state, &PdfPreviewPageState::outlineFollowed, m_tree, &BookmarkTreeView::showActive);
    connect(m_state, &PdfPreviewPageState::jumpRequested, _viewerController, &ViewerController::jumpToPage);
    // Only a zoom that differs from the controller's is pushed, so an equal zoom is never set
    // again.
    connect(m_state, &PdfPreviewPageState::zoomRequested, this, [this](double zoom) {
        if (_viewerController->zoomLevel() != zoom)
            _viewerController->setZoomLevel(zoom);
    });
    connect(m_state, &PdfPreviewPageState::currentPageFileReady, this,
            [this](const QString& path, const QString& documentId) {
                // openPrintPreview may be empty, in which case a written page file opens nothing.
                // When set, it receives the file, the document id and the current layer choice.
                if (openPrintPreview)
                    openPrintPreview(this, path, documentId, m_state->_layerChoice);
            });
    connect(m_state, &PdfPreviewPageState::layerDocumentReady, this, &PdfPreviewPage::showLayerDocument);
    connect(m_state, &PdfPreviewPageState::message, this, &PdfPreviewPage::showMessage);

    connect(m_findBar, &ViewerFindBar::matchSelected, this,
            [this](int page, const QList<QRectF>& rectangles) {
                // Scrolls to the top of the first rectangle on that page, or to 0 when there are
                // none, and marks every rectangle.
                const qreal top = rectangles.isEmpty() ? 0.0 : rectangles.first().top();
                _viewerController->revealOnPage(page, top);
                m_view->setMarkedMatch(page, rectangles);
            });
    // The find bar asks the state for the current page whenever it needs it.
    m_findBar->setCurrentPageSource([this] { return m_state->_currentPage; });
    connect(m_findBar, &ViewerFindBar::matchCleared, this, [this] { m_view->setMarkedMatch(0, {}); });
    connect(m_findBar, &ViewerFindBar::closed, this, [this] { m_view->setFocus(); });

    // The platform's keys (Command on macOS, where F3 is Mission Control and
    // Command+G finds the next match) and the same keys with Control and Meta,
    // F3 and Shift+F3 everywhere.
    auto keys = [](QKeySequence::StandardKey standard, std::initializer_list<QKeyCombination> own) {
        QList<QKeySequence> all = QKeySequence::keyBindings(standard);
        for (const QKeyCombination key : own)
            all.append(QKeySequence(key));
        return all;
    };
    addShortcuts(keys(QKeySequence::Print, {Qt::ControlModifier | Qt::Key_P, Qt::MetaModifier | Qt::Key_P}),
                 [this] { m_state->startPrintCurrentPage(); });
    addShortcuts(keys(QKeySequence::Find, {Qt::ControlModifier | Qt::Key_F, Qt::MetaModifier | Qt::Key_F}),
                 [this] { openFind(); });
    addShortcuts(
        keys(QKeySequence::ZoomIn, {Qt::ControlModifier | Qt::Key_Plus, Qt::MetaModifier | Qt::Key_Plus,
                                    Qt::ControlModifier | Qt::Key_Equal, Qt::MetaModifier | Qt::Key_Equal}),
        [this] { m_state->_zoomIn(); });
    addShortcuts(
        keys(QKeySequence::ZoomOut, {Qt::ControlModifier | Qt::Key_Minus, Qt::MetaModifier | Qt::Key_Minus}),
        [this] { m_state->_zoomOut(); });
    // Control+0 and Meta+0 reset the zoom to 1.0.
    addShortcuts({QKeySequence(Qt::ControlModifier | Qt::Key_0), QKeySequence(Qt::MetaModifier | Qt::Key_0)},
                 [this] { m_state->_setZoom(1.0); });
    // Actual size: the key other viewers give it.
    addShortcuts({QKeySequence(Qt::ControlModifier | Qt::Key_1), QKeySequence(Qt::MetaModifier | Qt::Key_1)},
                 [this] { m_state->_setActualSize(); });
    // F3 is added beside FindNext's own bindings on every platform, and Shift+F3 likewise for
    // FindPrevious.
    addShortcuts(keys(QKeySequence::FindNext, {Qt::Key_F3}), [this] { m_findBar->next(); });
    addShortcuts(keys(QKeySequence::FindPrevious, {Qt::ShiftModifier | Qt::Key_F3}),
                 [this] { m_findBar->previous(); });

    // Tab order and redraw run last, once every widget they touch exists.
    orderTabs();
    redraw();
}

PdfPreviewPage::~PdfPreviewPage() {
    // The document's structure and its outline are freed on a worker once
    // this screen's widgets are gone: freeing them meanwhile waits for the
    // allocator locks that the worker takes by the ten thousand.
    m_state->releaseOnWorker();
}

QWidget* PdfPreviewPage::buildSidePanel() {
    auto* panel = new QWidget(m_content);
    panel->setObjectName(QStringLiteral("viewerSidePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("#viewerSidePanel { background: white; border-right: 1px solid #E0E0E0; }"));
    // The width is fixed, so the viewing area alone takes any change in window width.
    panel->setFixedWidth(sidePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 13, 8);
    layout->setSpacing(8);

    auto* backRow = new QHBoxLayout;
    m_back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), panel);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Navigator::of may find no navigator, in which case Back does nothing.
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    backRow->addWidget(m_back);
    auto* logo = new QLabel(panel);
    const QPixmap logoImage(QStringLiteral(":/assets/images/tavrel-logo.png"));
    // A missing resource leaves the logo empty. Otherwise it is scaled to 36 logical pixels high
    // at the widget's current ratio and tagged with that ratio, so it stays sharp on high-DPI
    // screens.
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
    // Both print buttons are enabled or disabled by redraw from canPrint.
    m_printCurrent = new PrintButton(
        QStringLiteral("description"), QStringLiteral("Current\nPage"), AppColors::green,
        [this] { m_state->startPrintCurrentPage(); }, panel);
    m_printMultiple = new PrintButton(
        QStringLiteral("content_copy"), QStringLiteral("Multiple\nPages"), AppColors::navy,
        [this] { openPrintMultiplePages(); }, panel);
    tiles->addWidget(m_printCurrent, 1);
    tiles->addWidget(m_printMultiple, 1);
    layout->addLayout(tiles);

    m_project = new SecondaryButton({QStringLiteral("Project…"), [this] { openProjector(); }}, panel);
    m_project->setFocusPolicy(Qt::StrongFocus);
    m_project->setAccessibleName(QStringLiteral("Project…"));
    layout->addWidget(m_project);
    layout->addWidget(divider(panel));

    m_navigationHeading = heading(QStringLiteral("NAVIGATION"), panel);
    layout->addWidget(m_navigationHeading);
    auto* bookmarkArea = new QWidget(panel);
    // The bookmark area stacks an empty page, a busy spinner and the outline tree; redraw chooses
    // between them.
    m_bookmarkArea = new QStackedLayout(bookmarkArea);
    m_bookmarkEmpty = new QWidget(bookmarkArea);
    m_bookmarkBusy = new QWidget(bookmarkArea);
    auto* busyLayout = new QVBoxLayout(m_bookmarkBusy);
    busyLayout->addWidget(new ProgressSpinner(32, 3, AppColors::navy, m_bookmarkBusy), 0, Qt::AlignCenter);
    m_tree = new BookmarkTreeView(bookmarkArea);
    m_tree->setOutlineModel(m_state->outline());
    _bookmarkScrollController = m_tree->verticalScrollBar();
    // A tapped outline row goes to the state, which decides the jump and later emits
    // outlineFollowed to mark the active row.
    connect(m_tree, &BookmarkTreeView::rowTapped, m_state, &PdfPreviewPageState::_onBookmarkTap);
    m_bookmarkArea->addWidget(m_bookmarkEmpty);
    m_bookmarkArea->addWidget(m_bookmarkBusy);
    m_bookmarkArea->addWidget(m_tree);
    layout->addWidget(bookmarkArea, 1);

    m_layersHeading = heading(QStringLiteral("LAYERS"), panel);
    layout->addWidget(m_layersHeading);
    m_layerPanel = new LayerPanel(panel);
    // A layer choice goes to the state, which reports back through layerDocumentReady when a
    // document for that choice is ready.
    connect(m_layerPanel, &LayerPanel::choiceChanged, m_state, &PdfPreviewPageState::_onLayerChoiceChanged);
    layout->addWidget(m_layerPanel, 1);
    layout->addWidget(divider(panel));

    auto* zoomRow = new QHBoxLayout;
    zoomRow->addStretch(1);
    m_zoomOut = iconButton(QStringLiteral("zoom_out"), QStringLiteral("Zoom out"), panel);
    m_zoomIn = iconButton(QStringLiteral("zoom_in"), QStringLiteral("Zoom in"), panel);
    m_zoomLabel = new QLabel(panel);
    m_zoomLabel->setFixedWidth(48);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setFont(AppStyles::bodyText().font());
    connect(m_zoomOut, &QToolButton::clicked, m_state, &PdfPreviewPageState::_zoomOut);
    connect(m_zoomIn, &QToolButton::clicked, m_state, &PdfPreviewPageState::_zoomIn);
    zoomRow->addWidget(m_zoomOut);
    zoomRow->addWidget(m_zoomLabel);
    zoomRow->addWidget(m_zoomIn);
    zoomRow->addStretch(1);
    layout->addLayout(zoomRow);
    layout->addWidget(buildActualSizeRow(panel));

    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(4);
    pageRow->addStretch(1);
    m_previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous page"), panel);
    m_next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Next page"), panel);
    // The digits-only setting is only an input-method hint; submitPageInput passes the raw text to
    // the state.
    _pageInputController = new QLineEdit(panel);
    _pageInputController->setFixedWidth(40);
    _pageInputController->setAlignment(Qt::AlignCenter);
    _pageInputController->setInputMethodHints(Qt::ImhDigitsOnly);
    _pageInputController->setAccessibleName(QStringLiteral("Page number"));
    _pageInputController->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 2px; }"));
    m_totalLabel = new QLabel(panel);
    m_totalLabel->setFont(AppStyles::bodyText().font());
    // Previous and next go straight to the controller, and the page change returns through
    // pageChanged into the state.
    connect(m_previous, &QToolButton::clicked, _viewerController, &ViewerController::previousPage);
    connect(m_next, &QToolButton::clicked, _viewerController, &ViewerController::nextPage);
    connect(_pageInputController, &QLineEdit::returnPressed, this, &PdfPreviewPage::submitPageInput);
    pageRow->addWidget(m_previous);
    pageRow->addWidget(_pageInputController);
    pageRow->addWidget(m_totalLabel);
    pageRow->addWidget(m_next);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);
    return panel;
}

// Each key sequence is registered once per page. Empty sequences, such as a standard key with no
// binding, are skipped, and so are keys already taken, so the first action given a key keeps it.
// For example, where QKeySequence::Print is already Ctrl+P, the explicit Ctrl+P extra adds
// nothing.
void PdfPreviewPage::addShortcuts(const QList<QKeySequence>& keys, std::function<void()> action) {
    for (const QKeySequence& key : keys) {
        if (key.isEmpty() || m_shortcutKeys.contains(key))
            continue;
        m_shortcutKeys.append(key);
        auto* shortcut = new QShortcut(key, this);
        // Shortcuts are active only while focus is inside this page, so other screens' shortcuts
        // do not collide with them.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
}

void PdfPreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen is checked on every show, since the window handle may have changed.
    watchScreen();
    // The arguments are read, and focus is taken, only on a show while the state has not read the
    // arguments yet.
    if (!m_state->_didReadArguments) {
        setFocus(Qt::OtherFocusReason);
        m_state->_readArguments(m_arguments);
    }
}

void PdfPreviewPage::submitPageInput() {
    // Afterwards the field shows the state's current page, replacing whatever was typed.
    m_state->_submitPageInput(_pageInputController->text());
    _pageInputController->setText(QString::number(m_state->_currentPage));
}

void PdfPreviewPage::openPrintMultiplePages() {
    // Without a multi-page opener, the button does nothing.
    if (!openPrintPreviewMultiple)
        return;
    try {
        // A missing path becomes an empty string and a missing id becomes "unknown". Any exception
        // from the opener is logged with its text and reported in a message bar instead of
        // propagating.
        openPrintPreviewMultiple(this, m_state->_documentPath.value_or(QString()),
                                 m_state->_documentId.value_or(QStringLiteral("unknown")),
                                 m_state->_currentPage, m_state->_layerChoice);
    } catch (...) {
        Diagnostics::write(QStringLiteral("Errore apertura multipagina: ") +
                           failureText(std::current_exception()));
        showMessage(QStringLiteral("Impossibile aprire la stampa multipagina"));
    }
}

void PdfPreviewPage::showLayerDocument(const QString& path) {
    // Same pages, same sizes: the same scroll position shows the same spot at
    // the same zoom. The render thread reads the new document itself, from its
    // temporary file, which goes when no thread reads it any more.
    _viewerController->showSource(ViewerSource::temporaryFile(path));
    // The state and any listeners of layerChoiceShown learn that the new source is now on screen.
    m_state->layerDocumentShown();
    Q_EMIT layerChoiceShown();
}

ProjectorPanel* PdfPreviewPage::projectorPanel() const {
    return m_projector;
}

void PdfPreviewPage::openProjector() {
    // A second call only refocuses the open panel, and nothing opens before a document is loaded.
    if (m_projector) {
        m_projector->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_state->_isDocumentLoaded)
        return;
    // The controls stay in this window, in a column right of the pages (it
    // scrolls when the window is short); only the pattern goes to the projector.
    auto* column = new QScrollArea(m_content);
    column->setObjectName(QStringLiteral("viewerProjectorColumn"));
    column->setFrameShape(QFrame::NoFrame);
    column->setWidgetResizable(true);
    column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setFocusPolicy(Qt::NoFocus);
    m_projector = new ProjectorPanel(m_view, column);
    column->setWidget(m_projector);
    // The width is fixed to the panel's hint plus a scrollbar's width, so a vertical scrollbar
    // never covers the panel.
    column->setFixedWidth(m_projector->sizeHint().width() + column->verticalScrollBar()->sizeHint().width());
    // When the panel is destroyed, its scroll column is deleted too.
    connect(m_projector, &QObject::destroyed, column, &QObject::deleteLater);
    m_contentRow->addWidget(column);
    m_projector->setPage(m_state->_currentPage);
    // From here on, the panel follows every page change the state reports.
    connect(m_state, &PdfPreviewPageState::pageChanged, m_projector, &ProjectorPanel::setPage);
    m_projector->show();
    m_projector->project();
}

void PdfPreviewPage::openFind() {
    // Find is refused until a document is loaded.
    if (!m_state->_isDocumentLoaded)
        return;
    m_findBar->open();
    // placeOverlays positions the bar by its size hint at the viewing area's top right.
    placeOverlays();
}

void PdfPreviewPage::orderTabs() {
    // The chain follows the panel from top to bottom: tabbable layer-panel controls, zoom and page
    // controls, the page view, and finally the find bar's controls. setTabOrder then links each
    // neighbouring pair in turn.
    QList<QWidget*> order{m_back, m_printCurrent, m_printMultiple, m_project, m_tree};
    for (QWidget* control : m_layerPanel->findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus)
            order.append(control);
    order << m_zoomOut << m_zoomIn << m_actualSize << m_checkScreenSize << m_previous << _pageInputController
          << m_next << m_view;
    order << m_findBar->field() << m_findBar->previousButton() << m_findBar->nextButton()
          << m_findBar->closeButton();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void PdfPreviewPage::showMessage(const QString& text) {
    MessageBar::show(this, text);
}

void PdfPreviewPage::redraw() {
    const PdfPreviewPageState& state = *m_state;
    m_printCurrent->setButtonEnabled(state.canPrint());
    m_printMultiple->setButtonEnabled(state.canPrint());
    m_project->setButtonEnabled(state._isDocumentLoaded);

    // Shows the outline tree when the state shows an outline, a spinner while a document path is
    // set and loading, and the empty page otherwise.
    m_navigationHeading->setVisible(state.showsOutline());
    if (state.showsOutline())
        m_bookmarkArea->setCurrentWidget(m_tree);
    else if (state._documentPath && state._isLoading)
        m_bookmarkArea->setCurrentWidget(m_bookmarkBusy);
    else
        m_bookmarkArea->setCurrentWidget(m_bookmarkEmpty);
    m_layersHeading->setVisible(state.showsLayers());
    m_layerPanel->setVisible(state.showsLayers());

    m_zoomLabel->setText(state.zoomText());
    m_zoomLabel->setAccessibleName(QStringLiteral("Zoom: ") + state.zoomDescription());
    m_actualSize->setEnabled(state.canShowActualSize());
    m_actualSize->setChecked(state.isActualSize());
    m_zoomOut->setEnabled(state.canZoomOut());
    m_zoomIn->setEnabled(state.canZoomIn());
    m_previous->setEnabled(state.hasPreviousPage());
    m_next->setEnabled(state.hasNextPage());
    m_totalLabel->setText(state.totalPagesText());

    // Non-empty viewing-area text replaces the pages with the message label.
    const QString message = state.viewingAreaText();
    if (!message.isEmpty()) {
        m_viewingMessage->setText(message);
        m_viewingStack->setCurrentWidget(m_viewingMessage);
    } else {
        m_viewingStack->setCurrentWidget(m_view);
    }

    // placeOverlays runs after the loading layer's visibility changes, so a shown layer is raised
    // over the content.
    m_loadingLayer->setVisible(state.showsLoadingLayer());
    placeOverlays();
}

void PdfPreviewPage::placeOverlays() {
    // The loading layer covers the content but never the Back button.
    m_loadingLayer->setGeometry(m_content->geometry());
    // Back's rectangle in the loading layer's coordinates: it is mapped to the page, then shifted
    // by the content's position, because the layer sits at the content's geometry.
    const QRect back(m_back->mapTo(this, QPoint(0, 0)) - m_content->pos(), m_back->size());
    // The mask cuts a hole 4 pixels larger than Back on every side, so presses there reach the
    // button.
    m_loadingLayer->setMask(QRegion(m_loadingLayer->rect()).subtracted(QRegion(back.adjusted(-4, -4, 4, 4))));
    if (m_loadingLayer->isVisible())
        m_loadingLayer->raise();
    const QSize hint = m_findBar->sizeHint();
    // The find bar gets its size hint, 24 pixels from the viewing area's right edge and 12 from
    // its top, in the area's coordinates because it is the area's child.
    m_findBar->setGeometry(m_viewingArea->width() - hint.width() - 24, 12, hint.width(), hint.height());
}

void PdfPreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool PdfPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    // The viewing area's resizes are caught here because they do not always come with a resize of
    // this page.
    if (watched == m_viewingArea && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void PdfPreviewPage::keyPressEvent(QKeyEvent* event) {
    // Without modifiers and with a document loaded, PageUp, PageDown, Home and End navigate, and
    // Escape closes a visible find bar. Every other key, including modified ones, goes to QWidget.
    if (event->modifiers() == Qt::NoModifier && m_state->_isDocumentLoaded) {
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

// Actual size -----------------------------------------------------------------

QWidget* PdfPreviewPage::buildActualSizeRow(QWidget* panel) {
    auto* row = new QWidget(panel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_actualSize = new QToolButton(row);
    m_actualSize->setText(QStringLiteral("1:1"));
    m_actualSize->setCheckable(true);
    m_actualSize->setAutoRaise(true);
    m_actualSize->setFont(AppStyles::bodyText().font());
    m_actualSize->setAccessibleName(QStringLiteral("Actual size"));
    m_actualSize->setToolTip(
        QStringLiteral("Actual size: an inch of the page is an inch on this screen (%1)")
            .arg(QKeySequence(Qt::ControlModifier | Qt::Key_1).toString(QKeySequence::NativeText)));
    m_actualSize->setCursor(Qt::PointingHandCursor);
    m_actualSize->setStyleSheet(
        QStringLiteral("QToolButton { color: #1D2A61; padding: 2px 6px; }"
                       "QToolButton:checked { background: #E3E6F0; border-radius: 4px; }"
                       "QToolButton:disabled { color: #9E9E9E; }"));
    // The checkable button only asks the state for actual size; redraw then sets its checked look
    // from isActualSize.
    connect(m_actualSize, &QToolButton::clicked, m_state, &PdfPreviewPageState::_setActualSize);
    m_checkScreenSize = new QToolButton(row);
    m_checkScreenSize->setText(QStringLiteral("Check screen size\u2026"));
    m_checkScreenSize->setAutoRaise(true);
    m_checkScreenSize->setFont(AppStyles::bodyText().font());
    m_checkScreenSize->setAccessibleName(QStringLiteral("Check screen size"));
    m_checkScreenSize->setToolTip(
        QStringLiteral("Match an outline to a bank card or a ruler held to the screen, "
                       "so that actual size is exact on it"));
    m_checkScreenSize->setCursor(Qt::PointingHandCursor);
    m_checkScreenSize->setStyleSheet(
        QStringLiteral("QToolButton { color: #1D2A61; text-decoration: underline; }"));
    // The dialog lets the user calibrate this screen so that actual size matches a physical
    // object.
    connect(m_checkScreenSize, &QToolButton::clicked, this, [this] { openScreenSizeCheck(); });
    layout->addStretch(1);
    layout->addWidget(m_actualSize);
    layout->addWidget(m_checkScreenSize);
    layout->addStretch(1);
    return row;
}

void PdfPreviewPage::watchScreen() {
    // When the top-level window handle differs from the watched one, the old screenChanged
    // connection is dropped and a new one made. The current screen is then applied at once.
    QWindow* shown = window()->windowHandle();
    if (shown != m_watchedWindow) {
        if (m_watchedWindow)
            disconnect(m_watchedWindow, &QWindow::screenChanged, this, nullptr);
        m_watchedWindow = shown;
        if (shown)
            connect(shown, &QWindow::screenChanged, this, [this] { followScreen(); });
    }
    followScreen();
}

void PdfPreviewPage::followScreen() {
    // With no screen yet, nothing is computed.
    QScreen* shown = screen();
    if (!shown)
        return;
    // The same screen at another resolution or scale is another screen for
    // actual size (its stored check is keyed by its pixel size).
    if (shown != m_watchedScreen) {
        if (m_watchedScreen)
            disconnect(m_watchedScreen, nullptr, this, nullptr);
        m_watchedScreen = shown;
        // Changes to geometry or DPI recompute the zoom, because the stored check and the pixel
        // ratio depend on them.
        connect(shown, &QScreen::geometryChanged, this, &PdfPreviewPage::followScreen);
        connect(shown, &QScreen::physicalDotsPerInchChanged, this, &PdfPreviewPage::followScreen);
        connect(shown, &QScreen::logicalDotsPerInchChanged, this, &PdfPreviewPage::followScreen);
    }
    // The view lays pages out at its own logical DPI: the zoom makes up the rest.
    const double layoutDpi = ViewerPdfView::screenResolution() * 72.0;
    // The actual-size zoom is derived from the screen's stored calibration, its device pixel ratio
    // and that layout DPI, and the state keeps it for the 1:1 button and shortcut.
    m_state->setActualSizeZoom(
        actualSizeZoom(ScreenSizeCheckDialog::calibrationOf(shown), shown->devicePixelRatio(), layoutDpi));
}

ScreenSizeCheckDialog* PdfPreviewPage::openScreenSizeCheck() {
    // Returns null when there is no screen. Otherwise the dialog is keyed by the screen's
    // identity, starts from its stored calibration and ratio, and open() returns at once with the
    // dialog window-modal.
    const QScreen* shown = screen();
    if (!shown)
        return nullptr;
    auto* dialog =
        new ScreenSizeCheckDialog(screenIdentityOf(shown), ScreenSizeCheckDialog::calibrationOf(shown),
                                  shown->devicePixelRatio(), this);
    connect(dialog, &ScreenSizeCheckDialog::saved, this, [this] {
        // After a save, the zoom is recomputed from the new calibration and actual size is
        // switched on.
        followScreen();
        m_state->_setActualSize(); // the user checked it to see it
    });
    dialog->open();
    return dialog;
}
