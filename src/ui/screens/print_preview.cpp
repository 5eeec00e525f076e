/*
 * The print preview for a single PDF page, where the user chooses the paper, the printer and the
 * printing area, then sends the job. The left side is a stack that shows a spinner until the page
 * size has been read, then a PrintAreaBox. That box fits the page, draws the red area anchored at
 * the page's top-left and carries a handle whose drags reach onDrag. The right side is a scrolling
 * options column. State lives in PrintPreviewPage's fields, and redraw() pushes it into the
 * widgets. The printer list, the page-size read, the printer margins and the job itself run as
 * coroutines, each guarded by a QPointer.
 */
#include "print_preview.h"

#include "components/app_dropdown.h"
#include "components/app_icons.h"
#include "components/app_logo.h"
#include "components/app_styles.h"
#include "components/app_text.h"
#include "components/calibration_controls.h"
#include "components/calibration_dialog.h" // calibration_controls.h returns it through a QPointer
#include "components/message_bar.h"
#include "components/primary_button.h"
#include "components/progress_spinner.h"
#include "components/tile_grid_overlay.h"
#include "components/tile_options_panel.h"
#include "navigation/navigator.h"
#include "pdf/page_size.h"
#include "pdf/paper_sizes.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_output.h"
#include "printing/print_step.h"
#include "printing/printer_choice.h"
#include "printing/printers.h"
#include "printing/single_page_print.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QScrollArea>
#include <QScroller>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>

// The handle at the area's bottom-right corner; dragging it resizes the area.
class SelectionHandle : public QWidget {
public:
    // Side of the square handle in pixels; relayout also subtracts it to put the handle's
    // bottom-right on the area's corner.
    static constexpr int size = 18;

    // onDrag receives the pointer movement in pixels since the previous move event, not the total
    // since the press; the owner turns pixels into inches.
    explicit SelectionHandle(std::function<void(double, double)> onDrag, QWidget* parent)
        : QWidget(parent), m_onDrag(std::move(onDrag)) {
        setFixedSize(size, size);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::red);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        // The drag grip: three short diagonals, 12 px across.
        painter.setPen(QPen(Qt::white, 1.2));
        // The grip is offset by 3 px so its lines end at (15,15) inside the 18 px square: i=1
        // draws (15,11)-(11,15), and i=3 draws the longest, (15,3)-(3,15).
        const QPointF c(3, 3);
        for (int i = 1; i <= 3; ++i)
            painter.drawLine(c + QPointF(12, 12 - 4 * i), c + QPointF(12 - 4 * i, 12));
    }
    // Only a left press starts a drag. Global coordinates are kept because the handle itself moves
    // as the area grows, so local coordinates would shift under the pointer.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_last = event->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move with no recorded press, or without the left button held, does nothing.
        if (!m_last || !(event->buttons() & Qt::LeftButton))
            return;
        const QPointF now = event->globalPosition();
        // Each callback gets only the step since the last event. For example, a press at (100,100)
        // and then moves to (104,103) and (106,103) report (4,3) and then (2,0).
        const QPointF delta = now - *m_last;
        m_last = now;
        m_onDrag(delta.x(), delta.y());
    }
    // Any release ends the drag, so a later move without a press is ignored.
    void mouseReleaseEvent(QMouseEvent*) override { m_last.reset(); }

private:
    std::function<void(double, double)> m_onDrag;
    std::optional<QPointF> m_last;
};

// The translucent red area over the page; pointer input passes through it.
class SelectionOverlay : public QWidget {
public:
    explicit SelectionOverlay(QWidget* parent) : QWidget(parent) {
        // Pointer input goes to the widgets below, so the overlay never takes clicks from the page
        // view.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The selection in the overlay's own pixels, always starting at (0,0); PrintAreaBox::relayout
    // sets it and calls update().
    QRect area;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // An alpha of 51 out of 255 gives a fill of about 20 % opacity, so the page stays readable
        // under the area.
        painter.fillRect(area, QColor(255, 0, 0, 51));
    }
};

// The page at the largest size that fits, with the area anchored at its
// top-left corner.
class PrintAreaBox : public QWidget {
public:
    // Pixels kept clear on every side of the fitted page inside this widget.
    static constexpr int margin = 16;

    // Children are created in painting order: the page view first, then the red area and the tile
    // grid over it, then the handle on top.
    PrintAreaBox(PrintPreviewPage* page, QPdfDocument* document) : m_page(page) {
        m_view = new QPdfView(this);
        m_view->setDocument(document);
        m_view->setPageMode(QPdfView::PageMode::SinglePage);
        // One page fitted in view, with no margins, spacing or scroll bars, so the rendered page
        // fills m_box exactly and the overlays' pixels line up with the page.
        m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setDocumentMargins({0, 0, 0, 0});
        m_view->setPageSpacing(0);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_overlay = new SelectionOverlay(this);
        m_tiles = new TileGridOverlay(this);
        // The handle only reports movement; the screen decides the new size and then calls
        // relayout, which moves the handle.
        m_handle = new SelectionHandle([this](double dx, double dy) { m_page->onDrag(dx, dy); }, this);
    }

    ~PrintAreaBox() override {
        // QPdfView (Qt 6.4) leaves its render thread and its scroller's gesture
        // recogniser behind when destroyed; hand both back first.
        if (auto* renderer = m_view->findChild<QPdfPageRenderer*>())
            renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
        QScroller::ungrabGesture(m_view->viewport());
    }

    // The fitted page's rectangle in this widget's coordinates; it stays empty until the first
    // relayout.
    QRect box() const { return m_box; }
    QRect area() const { return m_overlay->area; }
    SelectionHandle* handle() const { return m_handle; }
    TileGridOverlay* tiles() const { return m_tiles; }

    // Places the box and the area from the screen's state.
    void relayout() {
        const double pageW = m_page->pageWidth();
        const double pageH = m_page->pageHeight();
        // If the page height is not known yet (0), the Letter portrait ratio 8.5/11 is used so the
        // box still has a shape.
        const double ratio = pageH > 0 ? pageW / pageH : 8.5 / 11.0;
        // A margin all round: the page's edges (its rulers) stay clear of the window's.
        const QRect room = rect().marginsRemoved(QMargins(margin, margin, margin, margin));
        const int w = std::max(room.width(), 0);
        const int h = std::max(room.height(), 0);
        QSize boxSize(w, h);
        if (ratio > 0 && w > 0 && h > 0) {
            // The page is fitted to the limiting side. For example, a 600 x 500 room with ratio
            // 0.773 gives 600 / 0.773 ≈ 776 > 500, so the height limits it and the box is
            // round(500 × 0.773) = 386 x 500.
            if (w / ratio <= h)
                boxSize = QSize(w, qRound(w / ratio));
            else
                boxSize = QSize(qRound(h * ratio), h);
        }
        // The box is centred in the whole widget, so the leftover room is split evenly on both
        // sides.
        m_box = QRect(QPoint((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2), boxSize);
        m_view->setGeometry(m_box);
        m_overlay->setGeometry(m_box);
        m_tiles->setGeometry(m_box);
        Diagnostics::write(
            QStringLiteral("Preview box %1 x %2 px, selection %3 x %4 in")
                .arg(boxSize.width())
                .arg(boxSize.height())
                .arg(formatNumber(m_page->_selectionWidth), formatNumber(m_page->_selectionHeight)));
        // The screen turns the selection in inches into pixels at this box size; the area is
        // rounded to whole pixels.
        const QSizeF area = m_page->rectangleSize(boxSize.width(), boxSize.height());
        m_overlay->area = QRect(0, 0, qRound(area.width()), qRound(area.height()));
        m_overlay->update();
        // QRect::bottomRight is one pixel inside, hence the +1. For example, a 200 x 300 area in a
        // box at (50,20) gives a corner at (250,320), and the handle goes to (232,302). On a very
        // small area the max() keeps the handle inside the box's top-left.
        const QPoint corner = m_box.topLeft() + m_overlay->area.bottomRight() + QPoint(1, 1);
        m_handle->move(std::max(m_box.left(), corner.x() - SelectionHandle::size),
                       std::max(m_box.top(), corner.y() - SelectionHandle::size));
        // Raised each time so the handle stays above the tile grid and the red area, which are its
        // earlier siblings.
        m_handle->raise();
    }

protected:
    // Every size change re-fits the page and recomputes the area and the handle from the screen's
    // state.
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    PrintPreviewPage* m_page;
    QPdfView* m_view;
    SelectionOverlay* m_overlay;
    TileGridOverlay* m_tiles;
    SelectionHandle* m_handle;
    QRect m_box;
};

namespace {

QLabel* bodyLabel(const QString& text) {
    return AppText::body(text);
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

QLineEdit* numberField(const QString& text) {
    auto* field = new QLineEdit(text);
    // Asks input methods for a numeric layout; it does not reject other text, so the edit handlers
    // still parse what they get.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setFont(AppStyles::bodyText().font());
    const BorderStyle& border = AppStyles::inputBorder();
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: %3px; padding: 0 10px; "
                       "background: white; min-height: %4px; }"
                       "QLineEdit:focus { border-width: 2px; }")
            .arg(border.width)
            .arg(border.color.name())
            .arg(border.radius)
            .arg(AppDropdown::boxHeight - 2 * 2));
    return field;
}

// A label above its control.
QWidget* labelled(const QString& label, QWidget* control, QWidget** labelOut = nullptr) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    QLabel* text = bodyLabel(label);
    layout->addWidget(text);
    layout->addWidget(control);
    if (labelOut)
        *labelOut = text;
    return box;
}

// Two labelled controls side by side: the column is short enough for the
// minimum window height without scrolling.
QHBoxLayout* pair(QWidget* left, QWidget* right) {
    // Both halves get stretch 1, so the two controls share the row's width equally.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

} // namespace

// The constructor builds the two sides and connects every control. It then runs the opening steps
// in a fixed order, ending with the asynchronous page-size read.
PrintPreviewPage::PrintPreviewPage(QString file, QString documentId, std::optional<LayerChoice> layers,
                                   QWidget* parent)
    : QWidget(parent), file(std::move(file)), documentId(std::move(documentId)), layers(std::move(layers)) {
    m_document = new QPdfDocument(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the preview, a progress indicator until the page size is known.
    m_previewStack = new QStackedWidget;
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    m_previewStack->addWidget(waiting);
    m_box = new PrintAreaBox(this, m_document);
    m_previewStack->addWidget(m_box);
    row->addWidget(m_previewStack, 1);

    // Right: the options column.
    auto* column = new QWidget;
    column->setFixedWidth(324);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 8, 6);
    auto* logo = new QLabel;
    logo->setPixmap(AppLogo::ofHeight(40));
    header->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addStretch(1);
    auto* closeButton = new QToolButton;
    closeButton->setIcon(AppIcons::icon(QStringLiteral("close"), AppColors::navy));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(QStringLiteral("Close"));
    // Close, Escape, Back and Alt+Left all go through leave().
    connect(closeButton, &QToolButton::clicked, this, [this] { leave(); });
    m_closeButton = closeButton;
    header->addWidget(closeButton);
    columnLayout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the vertical scroll bar always shown, the form's width stays the same whether or not it
    // overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    scroll->setWidget(panel);
    columnLayout->addWidget(scroll, 1);
    row->addWidget(column);

    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(14, 12, 14, 12);
    form->setSpacing(5);

    // The drop-down lists the paper names in paperSizes() order; redraw selects the item by
    // matching text, not by index.
    QStringList paperNames;
    for (const PaperSize& paper : paperSizes())
        paperNames << paper.name;
    form->addWidget(AppText::h3(QStringLiteral("Paper Options")));
    form->addWidget(divider());
    m_paperBox = new AppDropdown(paperNames);
    // Index 0 is Portrait and 1 is Landscape; onOrientationChosen and redraw rely on this.
    m_orientationBox = new AppDropdown({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    form->addLayout(pair(labelled(QStringLiteral("Paper size:"), m_paperBox),
                         labelled(QStringLiteral("Orientation"), m_orientationBox)));
    // Holds the orientation-mismatch warning; redraw hides it when there is none.
    m_hint = AppText::caption(QString());
    m_hint->setWordWrap(true);
    form->addWidget(m_hint);
    auto* paperLine = new QHBoxLayout;
    m_paperWidthText = AppText::body(QString());
    m_paperHeightText = AppText::body(QString());
    paperLine->addWidget(m_paperWidthText);
    paperLine->addSpacing(16);
    paperLine->addWidget(m_paperHeightText);
    paperLine->addStretch(1);
    form->addLayout(paperLine);

    form->addSpacing(2);
    form->addWidget(AppText::h3(QStringLiteral("Printer Options")));
    form->addWidget(divider());
    m_qualityBox = new AppDropdown({QStringLiteral("Normal"), QStringLiteral("High")});
    m_copiesField = numberField(QStringLiteral("1"));
    form->addLayout(pair(labelled(QStringLiteral("Quality "), m_qualityBox),
                         labelled(QStringLiteral("Copies: "), m_copiesField)));
    // The printer line: a progress ring while the list loads, then the drop-down.
    auto* printerControl = new QWidget;
    auto* printerLayout = new QVBoxLayout(printerControl);
    printerLayout->setContentsMargins(0, 0, 0, 0);
    printerLayout->setSpacing(0);
    // The loading row has the drop-down's height, so the form does not jump when the two are
    // swapped.
    m_printerLoading = new QWidget;
    m_printerLoading->setFixedHeight(AppDropdown::boxHeight);
    auto* loadingRow = new QHBoxLayout(m_printerLoading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(new ProgressSpinner(16, 2));
    loadingRow->addWidget(bodyLabel(QStringLiteral("Loading printers...")));
    loadingRow->addStretch(1);
    printerLayout->addWidget(m_printerLoading);
    m_printerBox = new AppDropdown;
    // The placeholder shows while no item is current, which redraw arranges with index -1 when no
    // printer is selected.
    m_printerBox->setPlaceholderText(QStringLiteral("Select printer"));
    printerLayout->addWidget(m_printerBox);
    form->addWidget(labelled(QStringLiteral("Printer: "), printerControl));
    m_calibration = new CalibrationControls;
    form->addWidget(m_calibration);

    form->addSpacing(2);
    form->addWidget(AppText::h3(QStringLiteral("Printing Area")));
    form->addWidget(divider());
    // The initial values in their shortest form; anything that rewrites them uses two decimals.
    m_widthField = numberField(formatNumber(_selectionWidth));
    m_heightField = numberField(formatNumber(_selectionHeight));
    form->addLayout(pair(labelled(QStringLiteral("Width (inches)"), m_widthField),
                         labelled(QStringLiteral("Height (inches)"), m_heightField)));
    m_tileSwitch = new QCheckBox(QStringLiteral("Print on several sheets"));
    m_tileSwitch->setFont(AppStyles::bodyText().font());
    form->addWidget(m_tileSwitch);
    // The tile options are made when first asked for: the screen without them is as it always was.
    m_tileBox = new QWidget;
    m_tileBoxLayout = new QVBoxLayout(m_tileBox);
    m_tileBoxLayout->setContentsMargins(0, 0, 0, 0);
    m_tileBoxLayout->setSpacing(4);
    m_tileNote = AppText::caption(QString());
    m_tileNote->setWordWrap(true);
    m_tileNote->hide();
    m_tileBoxLayout->addWidget(m_tileNote);
    // Until the printer's margins have arrived (the sheets depend on them).
    m_marginsSpinner = new ProgressSpinner(16, 2);
    m_marginsSpinner->hide();
    m_tileBoxLayout->addWidget(m_marginsSpinner);
    m_tileBox->hide();
    form->addWidget(m_tileBox);
    form->addWidget(divider());
    form->addSpacing(2);
    // The button starts disabled; redraw enables it once a printer is selected and no job is
    // running.
    m_printButton = new PrimaryButton({.label = QStringLiteral("Print"),
                                       .action = [this] { startPrint(); },
                                       .enabled = false,
                                       .icon = AppIcons::icon(QStringLiteral("print"), Qt::white)});
    form->addWidget(m_printButton, 0, Qt::AlignHCenter);
    form->addStretch(1);

    // textEdited fires only for the user's typing, not for setText, so rewriteField never feeds
    // back into these handlers.
    connect(m_widthField, &QLineEdit::textEdited, this, &PrintPreviewPage::onWidthEdited);
    connect(m_heightField, &QLineEdit::textEdited, this, &PrintPreviewPage::onHeightEdited);
    connect(m_copiesField, &QLineEdit::textEdited, this, &PrintPreviewPage::onCopiesEdited);
    // activated fires only on the user's choice, not when redraw sets the current index, so redraw
    // cannot loop through these slots.
    connect(m_paperBox, &QComboBox::activated, this, &PrintPreviewPage::onPaperChosen);
    connect(m_orientationBox, &QComboBox::activated, this, &PrintPreviewPage::onOrientationChosen);
    connect(m_qualityBox, &QComboBox::activated, this, [this](int index) {
        _quality = m_qualityBox->itemText(index);
        redraw();
    });
    connect(m_printerBox, &QComboBox::activated, this, [this](int index) {
        // An index outside the list keeps the previous printer, but the calibration and margins
        // are refreshed anyway.
        if (index >= 0 && index < _printers.size())
            _selectedPrinter = _printers.at(index);
        printerOrPaperChanged();
        redraw();
    });
    connect(m_calibration, &CalibrationControls::message, this,
            [this](const QString& text, int durationMs) { showMessage(text, durationMs); });
    connect(m_tileSwitch, &QCheckBox::toggled, this, &PrintPreviewPage::setTileMode);

    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Each shortcut fires only while the focus is inside this screen, not when another screen in
    // the window has it.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { leave(); });
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Back), this);
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { leave(); });
    auto* altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    altLeft->setContext(Qt::WidgetWithChildrenShortcut);
    connect(altLeft, &QShortcut::activated, this, [this] { leave(); });

    // Opening: the file, the printers, Letter portrait, the texts, the focus
    // listeners, one clamp against the paper, then the page size.
    _pdfFile = this->file;
    m_document->load(_pdfFile);
    // The coroutine runs up to its first co_await and then returns, leaving the printer list
    // loading in the background.
    _fetchPrinters();
    setPaperSize(QStringLiteral("Letter"));
    setLandscape(false);
    // formatNumber writes the shortest form, such as "8.5" and "11"; later rewrites use two
    // decimals.
    m_widthField->setText(formatNumber(8.5));
    m_heightField->setText(formatNumber(11.0));
    // The filter reformats the two fields on focus-out and on Enter; see eventFilter.
    m_widthField->installEventFilter(this);
    m_heightField->installEventFilter(this);
    _clampSelectionToPaper();
    // Started last: a page size read quickly must not be overwritten by the
    // initial texts (it would otherwise run on in the background from here).
    _loadPdfInfoAndPreview();
    redraw();
}

// The document is closed before the child widgets that show it are destroyed.
PrintPreviewPage::~PrintPreviewPage() {
    m_document->close();
}

QCoro::Task<> PrintPreviewPage::_fetchPrinters() {
    // The screen may be deleted while the fetch is awaited; the QPointer turns null then, and
    // nothing is touched after resuming.
    QPointer<PrintPreviewPage> self(this);
    _isLoadingPrinters = true;
    redraw();
    // On a thread of its own and bounded: the window never waits for the server.
    const PrinterChoice choice = co_await PrinterChoice::fetchForSinglePageAsync();
    if (!self)
        co_return;
    // The list and the preselected printer come together from the fetch; printerOrPaperChanged
    // then hands the printer to the calibration controls and restarts the margins.
    _printers = choice.printers;
    _selectedPrinter = choice.selected;
    _isLoadingPrinters = false;
    printerOrPaperChanged();
    redraw();
}

// The page size is read on PrintStep's pool, never on the GUI thread. On failure only a diagnostic
// is written, and _isLoading keeps its value.
QCoro::Task<> PrintPreviewPage::_loadPdfInfoAndPreview() {
    QPointer<PrintPreviewPage> self(this);
    const QString path = _pdfFile;
    try {
        auto read = [path] { return PdfEngine::getPdfInfo(path); };
        QFuture<PageInfo> future = QtConcurrent::run(PrintStep::pool(), std::move(read));
        const PageInfo info = co_await future;
        if (!self)
            co_return;
        _pdfInfo = info;
        _isLoading = false;
        // Tile mode chose the whole page while the size was still unknown, so the area is set
        // again from the real size and shown in the fields.
        if (_tileMode) {
            // Switched on before the size was known: the whole page, as when switched on now.
            _selectionWidth = pageWidth();
            _selectionHeight = pageHeight();
            rewriteSizeTexts();
        }
        _clampSelectionToPaper();
        _initPreview();
    } catch (const QUnhandledException& e) {
        QString text = QStringLiteral("unknown failure");
        try {
            if (e.exception())
                std::rethrow_exception(e.exception());
        } catch (const std::exception& inner) {
            text = QString::fromUtf8(inner.what());
        } catch (...) {
        }
        Diagnostics::write(QStringLiteral("Could not read the page size of ") + path + QStringLiteral(": ") +
                           text);
    } catch (const std::exception& e) {
        Diagnostics::write(QStringLiteral("Could not read the page size of ") + path + QStringLiteral(": ") +
                           QString::fromUtf8(e.what()));
    }
}

// It logs the page's width/height ratio, or "null" without a size, and then redraws.
void PrintPreviewPage::_initPreview() {
    const double h = _pdfInfo ? _pdfInfo->height : 0;
    Diagnostics::write(QStringLiteral("Initializing PDF preview with ratio: ") +
                       (_pdfInfo && h != 0 ? formatNumber(_pdfInfo->width / h) : QStringLiteral("null")));
    redraw();
}

// The redraw and the field rewrite happen only when clampArea actually changed the area.
void PrintPreviewPage::_clampSelectionToPaper() {
    if (!clampArea())
        return;
    redraw();
    rewriteSizeTexts();
}

void PrintPreviewPage::redraw() {
    // A nested call while a redraw is running returns at once, so updates made from inside redraw
    // cannot recurse.
    if (m_redrawing)
        return;
    m_redrawing = true;
    // The spinner is shown while loading; the box is laid out only once a size is known.
    m_previewStack->setCurrentIndex(_isLoading ? 0 : 1);
    if (!_isLoading)
        m_box->relayout();
    updateTiling();
    // findText returns -1 for a name that is not listed, which clears the drop-down's selection.
    m_paperBox->setCurrentIndex(m_paperBox->findText(_paperSize));
    m_orientationBox->setCurrentIndex(_isLandscape ? 1 : 0);
    m_qualityBox->setCurrentIndex(m_qualityBox->findText(_quality));
    const std::optional<QString> hint = _orientationMismatchWarning();
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
    m_paperWidthText->setText(QStringLiteral("Width: ") + twoDecimals(_paperWidth) + QStringLiteral(" in"));
    m_paperHeightText->setText(QStringLiteral("Height: ") + twoDecimals(_paperHeight) +
                               QStringLiteral(" in"));

    m_printerLoading->setVisible(_isLoadingPrinters);
    m_printerBox->setVisible(!_isLoadingPrinters);
    QStringList names;
    for (const Printer& printer : _printers)
        names << printer.name;
    QStringList shown;
    for (int i = 0; i < m_printerBox->count(); ++i)
        shown << m_printerBox->itemText(i);
    // The items are rebuilt only when the names differ, so a redraw does not reset the drop-down
    // while its list is unchanged.
    if (shown != names) {
        m_printerBox->clear();
        m_printerBox->addItems(names);
    }
    // The index is the printer's place in _printers, which matches the item order; no selection
    // gives -1 and the placeholder.
    m_printerBox->setCurrentIndex(_selectedPrinter ? static_cast<int>(_printers.indexOf(*_selectedPrinter))
                                                   : -1);

    m_printButton->setLabel(_isPrinting ? QStringLiteral("Printing...") : QStringLiteral("Print"));
    m_printButton->setIcon(_isPrinting ? QIcon() : AppIcons::icon(QStringLiteral("print"), Qt::white));
    // Enabled only with a printer and no job running; _print checks the same two conditions again.
    m_printButton->setButtonEnabled(_selectedPrinter.has_value() && !_isPrinting);
    m_redrawing = false;
}

void PrintPreviewPage::rewriteField(QLineEdit* field, double value) {
    // Two decimals: 8.5 becomes "8.50". setText runs only when the text differs, so an equal field
    // keeps its cursor.
    const QString text = twoDecimals(value);
    if (field->text() != text)
        field->setText(text);
}

void PrintPreviewPage::rewriteSizeTexts() {
    rewriteField(m_widthField, _selectionWidth);
    rewriteField(m_heightField, _selectionHeight);
}

// In tile mode the typed value is clamped to the tile limits; otherwise the non-tile rules decide.
// The field is not rewritten while typing. For example, "2" in portrait tile mode stores 3.5 but
// shows "2" until focus leaves.
void PrintPreviewPage::onWidthEdited(const QString& text) {
    if (_tileMode) {
        const std::optional<double> value = parseNumber(text);
        if (!value)
            return;
        _selectionWidth = clampValue(*value, areaMinWidth(), areaMaxWidth());
    } else if (!setWidthFromText(text)) {
        return;
    }
    redraw();
    _initPreview();
}

void PrintPreviewPage::onHeightEdited(const QString& text) {
    if (_tileMode) {
        const std::optional<double> value = parseNumber(text);
        if (!value)
            return;
        _selectionHeight = clampValue(*value, areaMinHeight(), areaMaxHeight());
    } else if (!setHeightFromText(text)) {
        return;
    }
    redraw();
    _initPreview();
}

// The paper change first reaches the calibration and the margins, then the area is clamped against
// the new paper.
void PrintPreviewPage::onPaperChosen(int index) {
    setPaperSize(m_paperBox->itemText(index));
    printerOrPaperChanged();
    redraw();
    _clampSelectionToPaper();
    _initPreview();
}

void PrintPreviewPage::onOrientationChosen(int index) {
    setLandscape(index == 1);
    if (m_tileOptions) // "as chosen above" follows the orientation
        _tileSettings = m_tileOptions->settings(_isLandscape);
    redraw();
    _clampSelectionToPaper();
    _initPreview();
}

// Text that is not a whole number is ignored and the previous count stays. The range is checked
// only when printing, by copiesProblem.
void PrintPreviewPage::onCopiesEdited(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return;
    _copies = value;
    redraw();
}

// In tile mode, pixels become inches in proportion to the box. For example, a 40 px drag across a
// 400 px box on an 8.5 in page adds 0.85 in. An unlaid-out box (zero size) ignores the drag.
void PrintPreviewPage::onDrag(double dx, double dy) {
    const QRect box = m_box->box();
    if (_tileMode) {
        if (box.width() <= 0 || box.height() <= 0)
            return;
        _selectionWidth =
            clampValue(_selectionWidth + dx / box.width() * pageWidth(), areaMinWidth(), areaMaxWidth());
        _selectionHeight =
            clampValue(_selectionHeight + dy / box.height() * pageHeight(), areaMinHeight(), areaMaxHeight());
    } else if (!drag(dx, dy, box.width(), box.height())) {
        return;
    }
    redraw();
    rewriteSizeTexts();
    _clampSelectionToPaper();
    _initPreview();
}

bool PrintPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widthField || watched == m_heightField) {
        auto* field = static_cast<QLineEdit*>(watched);
        // The field is rewritten from the stored area, not from its own text, so unparsable or
        // out-of-range typing is replaced by the value actually in use.
        const double value = field == m_widthField ? _selectionWidth : _selectionHeight;
        if (event->type() == QEvent::FocusOut) {
            rewriteField(field, value);
            redraw();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter commits like focus-out, moves the focus to the next control and is consumed,
            // so no other handler sees it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                rewriteField(field, value);
                redraw();
                focusNextChild();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The coroutine is started and not awaited; the guard only avoids starting one that would return
// at once.
void PrintPreviewPage::startPrint() {
    if (_isPrinting || !_selectedPrinter)
        return;
    _print();
}

QCoro::Task<> PrintPreviewPage::_print() {
    // _print checks again because it can also be called directly.
    if (_isPrinting || !_selectedPrinter)
        co_return;
    if (const std::optional<QString> problem = SinglePagePrint::copiesProblem(_copies)) {
        showMessage(*problem);
        co_return;
    }
    // Everything the job uses, as it is now: later changes apply to the next job.
    // The page as it is now: the viewer rewrites its one-page file for the
    // next Current Page, possibly while this job is still being built.
    QByteArray page;
    {
        // A file that cannot be opened leaves the bytes empty; the plain job still gets the path,
        // and tile mode then makes no copy.
        QFile source(_pdfFile);
        if (source.open(QIODevice::ReadOnly))
            page = source.readAll();
    }
    SinglePagePrintJob job;
    job.pdfFile = _pdfFile;
    job.pageBytes = page;
    job.documentId = documentId;
    job.printer = _selectedPrinter->name;
    job.paperSize = _paperSize;
    job.paperWidth = _paperWidth;
    job.paperHeight = _paperHeight;
    job.isLandscape = _isLandscape;
    job.selectionWidth = _selectionWidth;
    job.selectionHeight = _selectionHeight;
    job.copies = _copies;
    job.outputFolder = SinglePagePrint::documentsFolder();
    job.layers = layers;

    // The mode is read once, so toggling the switch while awaiting does not change which job or
    // which clean-up runs.
    const bool tiled = _tileMode;
    TiledPrintJob tiledJob;
    QString pageCopy;
    if (tiled) {
        // A copy of its own for the same reason; the submission removes it.
        if (!page.isEmpty()) {
            try {
                // A file of its own in the output folder, so later rewrites of _pdfFile do not
                // reach this job.
                pageCopy = writeTimestampedPdf(job.outputFolder, QStringLiteral("page_"), page);
            } catch (...) {
                pageCopy.clear(); // read the screen's file as before
            }
        }
        // Without a copy the job reads the screen's file, and nothing is added to temporaries for
        // removal.
        tiledJob.pdfFile = pageCopy.isEmpty() ? _pdfFile : pageCopy;
        if (!pageCopy.isEmpty())
            tiledJob.temporaries.append(pageCopy);
        tiledJob.pageIndex = 0;
        tiledJob.documentId = documentId;
        // The labels name the document; the viewer's one-page file has no name of its own.
        tiledJob.documentName =
            documentId != QLatin1String("unknown") ? documentId : QFileInfo(file).completeBaseName();
        tiledJob.printer = job.printer;
        tiledJob.paperSize = _paperSize;
        tiledJob.areaWidth = _selectionWidth;
        tiledJob.areaHeight = _selectionHeight;
        // Settings are read fresh from the panel for the current orientation when it exists,
        // otherwise the last stored ones are used.
        tiledJob.settings = m_tileOptions ? m_tileOptions->settings(_isLandscape) : _tileSettings;
        tiledJob.margins = _printerMargins;
        tiledJob.copies = _copies;
        tiledJob.outputFolder = job.outputFolder;
    }

    QPointer<PrintPreviewPage> self(this);
    // Set before the first co_await, so a second Print is refused and redraw disables the button.
    _isPrinting = true;
    redraw();
    Diagnostics::write(QStringLiteral("Printing started on ") + job.printer);
    QString message;
    try {
        if (tiled) {
            try {
                // If the tiled build throws, the page copy is removed here and the exception is
                // passed on to the handlers below.
                co_await SinglePagePrint::runTiled(tiledJob, job.layers, true);
            } catch (...) {
                if (!pageCopy.isEmpty())
                    QFile::remove(pageCopy); // the build failed before the submission could
                throw;
            }
            message = QStringLiteral("Print job sent!");
        } else {
            const SinglePagePrint::Result result = co_await SinglePagePrint::run(job, true);
            // The plain job can finish yet report that its cropped file was missing, which gets a
            // message of its own.
            message = result.croppedMissing ? QStringLiteral("Cropped document not found!")
                                            : QStringLiteral("Print job sent!");
        }
    } catch (const SinglePagePrintFailure& failure) {
        Diagnostics::write(QStringLiteral("ERROR during printing: ") + failure.text());
        Diagnostics::write(QStringLiteral("StackTrace: caught by the print flow while ") + failure.step());
        message = QStringLiteral("Error during printing: ") + failure.text();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        Diagnostics::write(QStringLiteral("ERROR during printing: ") + text);
        Diagnostics::write(QStringLiteral("StackTrace: caught by the print flow"));
        message = QStringLiteral("Error during printing: ") + text;
    }
    if (!self)
        co_return; // the job went out; the screen is gone
    showMessage(message);
    _isPrinting = false;
    redraw();
}

// The message goes to MessageBar for this screen, shown for durationMs.
void PrintPreviewPage::showMessage(const QString& text, int durationMs) {
    MessageBar::show(this, text, durationMs);
}

void PrintPreviewPage::setTileMode(bool on) {
    // Repeated calls with the same state do nothing; the QSignalBlocker stops a programmatic
    // setChecked from calling back in through toggled.
    if (_tileMode == on)
        return;
    _tileMode = on;
    if (m_tileSwitch->isChecked() != on) {
        const QSignalBlocker blocker(m_tileSwitch);
        m_tileSwitch->setChecked(on);
    }
    if (on) {
        // The panel is made once, on the first switch-on, and kept after switching off, so its
        // choices survive toggling.
        if (!m_tileOptions) {
            m_tileOptions = new TileOptionsPanel;
            m_tileBoxLayout->addWidget(m_tileOptions);
            connect(m_tileOptions, &TileOptionsPanel::settingsChanged, this, [this] {
                _tileSettings = m_tileOptions->settings(_isLandscape);
                redraw();
            });
        }
        // With margins already known, the panel's smallest overlap is set from them; otherwise the
        // fetch below sets it when they arrive.
        if (_printerMargins)
            m_tileOptions->setMinimumOverlap(Tiling::minimumOverlap(*_printerMargins));
        _tileSettings = m_tileOptions->settings(_isLandscape);
        // The whole page unless the user makes it smaller.
        _selectionWidth = pageWidth();
        _selectionHeight = pageHeight();
        if (!_printerMargins)
            _fetchPrinterMargins();
    } else {
        // Back to the non-tile limits; the result is not needed because the redraw and the rewrite
        // follow in any case.
        clampArea();
    }
    m_tileBox->setVisible(on);
    redraw();
    rewriteSizeTexts();
    _initPreview();
}

void PrintPreviewPage::printerOrPaperChanged() {
    m_calibration->setPrinter(_selectedPrinter ? _selectedPrinter->name : QString());
    m_calibration->setPaperSize(_paperSize);
    // The margins belong to the printer and paper; an answer still on its way is for the old ones.
    _printerMargins.reset();
    // Bumping the counter invalidates any fetch in flight. For example, with fetch 3 pending, a
    // paper change sets 4; when fetch 3 returns, 3 ≠ 4 and it is dropped. In tile mode the new
    // fetch then takes 5.
    ++m_marginsRequest;
    if (_tileMode)
        _fetchPrinterMargins();
}

QCoro::Task<> PrintPreviewPage::_fetchPrinterMargins() {
    QPointer<PrintPreviewPage> self(this);
    const int request = ++m_marginsRequest;
    // The printer and paper are captured before awaiting, so the answer is for the pair current
    // when the request was made.
    const QString printer = _selectedPrinter ? _selectedPrinter->name : QString();
    const QString paper = _paperSize;
    Tiling::PaperMargins margins; // the 5 mm minimum without a printer
    if (!printer.isEmpty()) {
        // Off this thread, bounded and cached: the same answer the job will use.
        const Printers::QueueInfo queue = co_await Printers::queueInfo(printer, paper);
        margins = Printers::marginsOrMinimum(queue);
    }
    // The answer is dropped if the screen is gone or a newer request has started since.
    if (!self || request != m_marginsRequest)
        co_return;
    _printerMargins = margins;
    if (m_tileOptions) {
        m_tileOptions->setMinimumOverlap(Tiling::minimumOverlap(margins));
        _tileSettings = m_tileOptions->settings(_isLandscape);
    }
    redraw();
}

// It recomputes the tile grid from the area, the paper, the margins and the settings, and shows
// any layout error under the switch.
void PrintPreviewPage::updateTiling() {
    TileGridOverlay* overlay = m_box->tiles();
    QString problem;
    const std::optional<PaperSize> paper = findPaperSize(_paperSize);
    const bool waiting = _tileMode && !_printerMargins;
    m_marginsSpinner->setVisible(waiting);
    if (waiting) {
        // No sheet count before the margins the job will use have arrived.
        overlay->clear();
    } else if (_tileMode && paper) {
        try {
            // Inches are multiplied by 72 to get points. For example, a 17 x 22 in area on Letter
            // gives 1224 x 1584 pt on 612 x 792 pt sheets.
            overlay->setTiling(Tiling::TileLayout::compute(_selectionWidth * 72, _selectionHeight * 72,
                                                           paper->width * 72, paper->height * 72,
                                                           *_printerMargins, _tileSettings),
                               pageWidth() * 72, pageHeight() * 72);
        } catch (const PdfError& e) {
            overlay->clear();
            problem = e.message();
        }
    } else {
        overlay->clear();
    }
    overlay->setVisible(_tileMode);
    m_tileNote->setText(problem);
    m_tileNote->setVisible(!problem.isEmpty());
}

// In tile mode the area can grow to the whole page; otherwise the non-tile maximum applies.
double PrintPreviewPage::areaMaxWidth() const {
    return _tileMode ? pageWidth() : maxWidth();
}

double PrintPreviewPage::areaMaxHeight() const {
    return _tileMode ? pageHeight() : maxHeight();
}

double PrintPreviewPage::areaMinWidth() const {
    // The tile minimum is 3.5 in wide in portrait and 5 in landscape, never above the maximum. For
    // example, a 3 in wide page allows min(3.5, 3) = 3.
    return _tileMode ? std::min(_isLandscape ? 5.0 : 3.5, areaMaxWidth()) : _minAllowedWidth();
}

double PrintPreviewPage::areaMinHeight() const {
    return _tileMode ? std::min(_isLandscape ? 3.5 : 5.0, areaMaxHeight()) : _minAllowedHeight();
}

// Returns true only when it changed the area, so callers can skip the redraw otherwise.
bool PrintPreviewPage::clampArea() {
    if (!_tileMode)
        return PrintArea::_clampSelectionToPaper();
    const double width = clampValue(_selectionWidth, areaMinWidth(), areaMaxWidth());
    const double height = clampValue(_selectionHeight, areaMinHeight(), areaMaxHeight());
    if (width == _selectionWidth && height == _selectionHeight)
        return false;
    _selectionWidth = width;
    _selectionHeight = height;
    return true;
}

TileGridOverlay* PrintPreviewPage::tileOverlay() const {
    return m_box->tiles();
}

QString PrintPreviewPage::tileProblem() const {
    // isVisibleTo(this) checks visibility within the screen, so the answer does not depend on
    // whether the screen itself is shown.
    return m_tileNote->isVisibleTo(this) ? m_tileNote->text() : QString();
}

void PrintPreviewPage::leave() {
    Diagnostics::write(QStringLiteral("Tasto back intercettato!"));
    // The screen is popped only when it is the navigator's current screen and can be popped;
    // otherwise it deletes itself later, after the current event.
    Navigator* navigator = Navigator::of(this);
    if (navigator && navigator->currentScreen() == this && navigator->canPop())
        navigator->pop();
    else
        deleteLater();
}

QString PrintPreviewPage::paperLine() const {
    return m_paperWidthText->text() + QLatin1Char(' ') + m_paperHeightText->text();
}

QString PrintPreviewPage::orientationHint() const {
    return m_hint->isVisibleTo(this) ? m_hint->text() : QString();
}

bool PrintPreviewPage::showsProgress() const {
    // Index 0 of the stack is the spinner page, which shows while _isLoading holds.
    return m_previewStack->currentIndex() == 0;
}

QWidget* PrintPreviewPage::selectionHandle() const {
    return m_box->handle();
}

QRect PrintPreviewPage::selectionRect() const {
    return m_box->area();
}

QSize PrintPreviewPage::previewBoxSize() const {
    return m_box->box().size();
}

QRect PrintPreviewPage::previewBoxGeometry() const {
    // The page box is moved from PrintAreaBox's coordinates into this screen's, by the box
    // widget's offset within the screen.
    return m_box->box().translated(m_box->mapTo(this, QPoint(0, 0)));
}
