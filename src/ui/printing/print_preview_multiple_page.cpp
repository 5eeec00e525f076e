/*
 * A print screen for a range of pages, with a preview on the left and an options panel on the
 * right, both fed by a PageRangePrint state that this page creates and closes on destruction.
 * Edits in the panel go to the state. The state's changed signal schedules a refresh, which folds
 * into one redraw per event-loop turn and copies the state back into the preview stack, the
 * dropdowns, the oversize notice and the calibration controls. The preview shows the generated PDF
 * of the chosen pages, reloaded only when its path changes, and jumps to its first page once.
 */
#include "print_preview_multiple_page.h"

#include "components/app_dropdown.h"
#include "components/app_icons.h"
#include "components/app_logo.h"
#include "components/app_styles.h"
#include "components/app_text.h"
#include "components/app_text_field.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h" // calibration_controls.h needs it complete
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "components/progress_spinner.h"
#include "library/path_utils.h"
#include "navigation/navigator.h"
#include "pdf/paper_sizes.h"
#include "utils/diagnostics.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indices into m_previewStack that match the order buildPreviewArea adds its three pages;
// reordering those additions breaks previewState and refresh.
enum PreviewPage { Waiting = 0, Failed = 1, Showing = 2 };

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

} // namespace

// m_state is built from file, documentId, initialPage and m_layers, so it relies on those members
// being declared before it and already set.
PrintPreviewMultiplePage::PrintPreviewMultiplePage(QString file_, QString documentId_, int initialPage_,
                                                   std::optional<LayerChoice> layers, QWidget* parent)
    : QWidget(parent), file(std::move(file_)), initialPage(initialPage_), documentId(std::move(documentId_)),
      m_layers(std::move(layers)),
      m_state(new PageRangePrint(file, documentId, initialPage,
                                 appDocumentsDirectory(IfUnavailable::ReturnPath), m_layers)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // Stretch 1 gives the preview all the width the fixed-width side panel leaves.
    layout->addWidget(buildPreviewArea(), 1);
    layout->addWidget(buildSidePanel());

    // changed may fire several times in a row; scheduleRefresh turns them into one redraw.
    connect(m_state, &PageRangePrint::changed, this, &PrintPreviewMultiplePage::scheduleRefresh);
    connect(m_state, &PageRangePrint::message, this,
            [this](const QString& text, int durationMs) { MessageBar::show(this, text, durationMs); });

    // Their results appear only when a later refresh reads them from the state.
    m_state->fetchPrinters();
    m_state->loadDocumentPageCount();
    refresh(); // the first drawing starts the generation of the starting page
}

PrintPreviewMultiplePage::~PrintPreviewMultiplePage() {
    // QPdfView (Qt 6.4) leaves its render thread and its scroller's gesture
    // recogniser behind when destroyed; hand both back first.
    if (auto* renderer = m_previewView->findChild<QPdfPageRenderer*>())
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
    QScroller::ungrabGesture(m_previewView->viewport());
    // Disconnecting first keeps anything the state emits while closing from reaching this page as
    // it is destroyed.
    if (m_state) {
        disconnect(m_state, nullptr, this, nullptr);
        m_state->close(); // deletes the current file once no job uses it
    }
}

QPdfPageNavigator* PrintPreviewMultiplePage::_previewController() const {
    return m_previewView->pageNavigator();
}

QLabel* PrintPreviewMultiplePage::oversizeLine() const {
    return m_oversize;
}

QString PrintPreviewMultiplePage::previewState() const {
    // Any index other than Failed or Showing, including -1 for an empty stack, reads as waiting.
    switch (m_previewStack->currentIndex()) {
    case Failed:
        return QStringLiteral("failed");
    case Showing:
        return QStringLiteral("showing");
    default:
        return QStringLiteral("waiting");
    }
}

QWidget* PrintPreviewMultiplePage::buildPreviewArea() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("previewFrame"));
    frame->setStyleSheet(QStringLiteral(
        "#previewFrame { background: #263238; border: 2px solid #1D2A61; border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    m_previewStack = new QStackedWidget(frame);
    layout->addWidget(m_previewStack);

    auto* waiting = new QWidget(m_previewStack);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressSpinner(40, 4, AppColors::white, waiting), 0, Qt::AlignCenter);
    m_previewStack->addWidget(waiting);

    auto* failed = AppText::body(QStringLiteral("Preview failed."), TextStyle{{}, {}, AppColors::white});
    failed->setAlignment(Qt::AlignCenter);
    m_previewStack->addWidget(failed);

    m_previewDocument = new QPdfDocument(this);
    m_previewView = new QPdfView(m_previewStack);
    m_previewView->setDocument(m_previewDocument);
    m_previewView->setPageMode(QPdfView::PageMode::MultiPage);
    m_previewView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_previewView->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    m_previewStack->addWidget(m_previewView);
    // Every load ends in a status change; only Ready tries the jump, and _jumpToStartIfNeeded lets
    // it happen once.
    connect(m_previewDocument, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready)
            _jumpToStartIfNeeded();
    });
    return frame;
}

QWidget* PrintPreviewMultiplePage::buildSidePanel() {
    auto* panel = new QWidget(this);
    panel->setFixedWidth(sidePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 0, 12, 0);

    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(panel);
    logo->setPixmap(AppLogo::ofHeight(40));
    logo->setFixedHeight(40);
    logo->setScaledContents(false);
    top->addWidget(logo);
    top->addStretch();
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(AppIcons::icon(QStringLiteral("close"), AppColors::navy));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Closing pops the top screen; outside a Navigator the button does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    top->addWidget(close);
    m_closeButton = close;
    layout->addLayout(top);

    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("optionsCard"));
    card->setFixedWidth(cardWidth);
    card->setStyleSheet(QStringLiteral("#optionsCard { background: white; border-radius: 8px; }"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 12);

    auto* scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // it follows the focused option
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* options = new QWidget(scroll);
    options->setStyleSheet(QStringLiteral("background: white;"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(16, 16, 16, 16);
    optionsLayout->setSpacing(8);
    optionsLayout->addWidget(AppText::h3(QStringLiteral("Print Options"), options));
    optionsLayout->addWidget(rule(options));

    optionsLayout->addWidget(AppText::body(QStringLiteral("Paper size:"), {}, options));
    m_paper = new AppDropdown(options);
    for (const PaperSize& paper : paperSizes())
        m_paper->addItem(paper.name);
    // setCurrentText leaves the current item unchanged when the name is not in the list.
    m_paper->setCurrentText(m_state->paperSize());
    // activated fires only on a user's choice, not on setCurrentText, so refresh setting the
    // dropdown never loops back into setPaperSize.
    connect(m_paper, &QComboBox::activated, this, [this](int index) {
        m_state->setPaperSize(m_paper->itemText(index)); // the preview stays as it is
    });
    optionsLayout->addWidget(m_paper);
    m_oversize = AppText::caption(QString(), options);
    m_oversize->setWordWrap(true);
    // Hidden until refresh finds an oversize notice in the state.
    m_oversize->setVisible(false);
    optionsLayout->addWidget(m_oversize);

    optionsLayout->addWidget(AppText::body(QStringLiteral("Printer: "), {}, options));
    m_printerStack = new QStackedWidget(options);
    auto* loading = new QWidget(m_printerStack);
    auto* loadingLayout = new QHBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->addWidget(new ProgressSpinner(16, 2, AppColors::navy, loading));
    loadingLayout->addWidget(AppText::body(QStringLiteral("Loading printers..."), {}, loading), 1);
    m_printerStack->addWidget(loading);
    m_printer = new AppDropdown(m_printerStack);
    m_printer->setPlaceholderText(QStringLiteral("Select printer"));
    // The dropdown index is used as an index into the state's list, which matches because refresh
    // adds the items in list order; the bounds check drops the placeholder's -1 and a list that
    // changed in between.
    connect(m_printer, &QComboBox::activated, this, [this](int index) {
        const PrinterList printers = m_state->printers();
        if (index >= 0 && index < printers.size())
            m_state->setSelectedPrinter(printers.at(index));
    });
    m_printerStack->addWidget(m_printer);
    m_printerStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    optionsLayout->addWidget(m_printerStack);
    // Fed with the printer and paper on every redraw; the job looks the correction up itself.
    m_calibration = new CalibrationControls(options);
    connect(m_calibration, &CalibrationControls::message, this,
            [this](const QString& text, int durationMs) { MessageBar::show(this, text, durationMs); });
    optionsLayout->addWidget(m_calibration);

    optionsLayout->addWidget(AppText::body(QStringLiteral("Pages:"), {}, options));
    auto* pages = new QHBoxLayout;
    m_from = new AppTextField(QStringLiteral("From"), options);
    m_to = new AppTextField(QStringLiteral("To"), options);
    // Seeded once from the state; refresh never writes these fields, so what the user typed stays
    // even when the state clamps or rejects it.
    m_from->setText(QString::number(m_state->fromPage()));
    m_to->setText(QString::number(m_state->toPage()));
    m_from->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_to->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The fields keep what the user typed; only the state follows them.
    connect(m_from, &AppTextField::textChanged, this,
            [this](const QString& text) { m_state->changeFromText(text); });
    connect(m_to, &AppTextField::textChanged, this,
            [this](const QString& text) { m_state->changeToText(text); });
    pages->addWidget(m_from);
    pages->addWidget(m_to);
    optionsLayout->addLayout(pages);
    optionsLayout->addStretch();
    scroll->setWidget(options);
    cardLayout->addWidget(scroll, 1);

    cardLayout->addWidget(rule(card));
    // Built without a parent and then handed to the card, which owns it from there.
    m_printButton = new PrimaryButton(PrimaryButton::Options{
        .label = QStringLiteral("Print"),
        .action = [this] { _print(); },
        .enabled = true,
        .loading = false,
        .icon = AppIcons::icon(QStringLiteral("print"), AppColors::white),
    });
    m_printButton->setParent(card);
    cardLayout->addWidget(m_printButton, 0, Qt::AlignHCenter);
    layout->addWidget(card, 1);
    return panel;
}

void PrintPreviewMultiplePage::scheduleRefresh() {
    // One queued refresh at a time is enough, since refresh reads the whole state and covers every
    // change made before it runs.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A zero-delay single shot runs on the next event-loop turn; with this as context it is
    // dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh, so a change raised during the redraw queues another one.
        m_refreshQueued = false;
        refresh();
    });
}

void PrintPreviewMultiplePage::refresh() {
    PageRangePrint& state = *m_state;
    state.updatePreviewIfMissing();
    const QString current = state.tempSelectedPagesFile();
    Diagnostics::write(QStringLiteral("Building PrintPreviewMultiplePage with __tempSelectedPagesFile = ") +
                       (current.isEmpty() ? QStringLiteral("null") : current));

    // Failure is checked first: a failed preview shows its message even while a new generation
    // might be running. Without a generated range the spinner shows, otherwise the file.
    if (state.previewFailed()) {
        m_previewStack->setCurrentIndex(Failed);
    } else if (state.isGeneratingPreview() || !state.generatedRange()) {
        m_previewStack->setCurrentIndex(Waiting);
    } else {
        // Loaded before the stack switches to it; showPreviewFile skips the load when the path is
        // the one already shown.
        showPreviewFile(current);
        m_previewStack->setCurrentIndex(Showing);
    }

    if (m_paper->currentText() != state.paperSize())
        m_paper->setCurrentText(state.paperSize());
    const std::optional<QString> notice = state.oversizeNotice();
    m_oversize->setText(notice.value_or(QString()));
    m_oversize->setVisible(notice.has_value());

    // Index 0 is the loading row and 1 the dropdown, in the order buildSidePanel adds them.
    m_printerStack->setCurrentIndex(state.isLoadingPrinters() ? 0 : 1);
    const PrinterList& printers = state.printers();
    if (m_printer->count() != printers.size()) {
        m_printer->clear();
        for (const Printer& printer : printers)
            m_printer->addItem(printer.name);
    }
    const std::optional<Printer>& selected = state.selectedPrinter();
    // indexOf gives -1 for a printer not in the list, and -1, like no selection, shows the
    // placeholder.
    m_printer->setCurrentIndex(selected ? static_cast<int>(printers.indexOf(*selected)) : -1);
    // With no printer selected the calibration controls get an empty name.
    m_calibration->setPrinter(selected ? selected->name : QString());
    m_calibration->setPaperSize(state.paperSize());
}

void PrintPreviewMultiplePage::showPreviewFile(const QString& path) {
    // Skipping a path already loaded keeps every refresh from closing and reopening the same
    // document.
    if (path == m_shownFile)
        return;
    // Set before loading, so a path that fails is not tried again until the path changes.
    m_shownFile = path;
    m_previewDocument->load(path);
}

void PrintPreviewMultiplePage::_jumpToStartIfNeeded() {
    // Nothing here clears the flag, so later preview files for a new range keep the view where the
    // user left it.
    if (_hasJumpedToStart)
        return;
    if (m_previewDocument->pageCount() < 1)
        return; // nothing to jump to yet; the next load tries again
    // Goes to page 0 at its top and keeps the view's current zoom.
    _previewController()->jump(0, QPointF(), _previewController()->currentZoom());
    _hasJumpedToStart = true;
}
