/*
 * Builds the single-page print screen: a stacked preview (a spinner while the state loads, then
 * the PrintAreaBox over the page) beside a scrolling options column. The constructor creates the
 * CurrentPagePrint state first, builds both sides, wires them in connectInput, then loads the PDF
 * and calls m_state->open() last. User input goes straight to the state's slots. The state's
 * changed signal drives redraw, which copies every state field back onto the controls. The sheet
 * (tile) options panel is made only when setTileMode first turns tiling on, and takeMargins
 * updates it when the printer's margins arrive. leave() pops the navigator, or deletes the screen
 * when it cannot.
 */
#include "print_preview_page.h"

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
#include "library/path_utils.h"
#include "navigation/navigator.h"
#include "pdf/paper_sizes.h"
#include "print_area_box.h"
#include "printing/single_page_print.h"
#include "selection_handle.h"
#include "utils/diagnostics.h"
#include "utils/number_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* bodyLabel(const QString& text) {
    return AppText::body(text);
}

// A plain horizontal rule; with a plain shadow the line is drawn in the foreground colour, which
// the stylesheet's color sets.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// The hint only steers on-screen keyboards and does not validate, so any typed text reaches
// textEdited and the state's change*Text slots decide what it means.
QLineEdit* numberField(const QString& text) {
    auto* field = new QLineEdit(text);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setFont(AppStyles::bodyText().font());
    const BorderStyle& border = AppStyles::inputBorder();
    // The minimum height is the dropdown's box height less 2 px on each of two sides, so a box
    // height of h gives h - 4.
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
    // A zero-margin column; when labelOut is given, the caller receives the label widget as well.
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
    // Equal stretch factors give both controls half the row whatever their own size hints.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

} // namespace

PrintPreviewPage::PrintPreviewPage(QString file, QString documentId, std::optional<LayerChoice> layers,
                                   QWidget* parent)
    : QWidget(parent), file(std::move(file)), documentId(std::move(documentId)), layers(std::move(layers)) {
    // Made before the options column, because buildOptionsColumn reads the state's selection size
    // for the field texts and PrintAreaBox takes the state too; the screen, as parent, owns it.
    m_state = new CurrentPagePrint(this->file, this->documentId, this->layers,
                                   appDocumentsDirectory(IfUnavailable::ReturnPath), this);
    m_document = new QPdfDocument(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the preview, a progress indicator until the page size is known.
    m_previewStack = new QStackedWidget;
    // Page 0 of the stack is this spinner and page 1 is the box; redraw and showsProgress both
    // depend on that order.
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    m_previewStack->addWidget(waiting);
    // The box reports handle drags as pixel deltas; onDrag adds the box's current pixel size
    // before passing them to the state.
    m_box = new PrintAreaBox(m_state, m_document, [this](double dx, double dy) { onDrag(dx, dy); });
    m_previewStack->addWidget(m_box);
    row->addWidget(m_previewStack, 1);

    // Right: the options column.
    row->addWidget(buildOptionsColumn());
    // Must follow buildOptionsColumn, since it connects the fields and dropdowns that method
    // creates.
    connectInput();

    // Opening: the file, the texts, the focus listeners, then the state's own
    // opening (the printers, Letter portrait, one clamp, the page size).
    m_document->load(m_state->_pdfFile);
    // Replaces the texts that buildOptionsColumn took from the state with Letter portrait's 8.5 by
    // 11 inches, before open() runs.
    m_widthField->setText(formatNumber(8.5));
    m_heightField->setText(formatNumber(11.0));
    // The filter makes focus-out and Return or Enter reformat the typed text to the state's value;
    // see eventFilter.
    m_widthField->installEventFilter(this);
    m_heightField->installEventFilter(this);
    // Last, so every signal the opening emits reaches slots that are connected and controls that
    // exist.
    m_state->open();
}

// Header (logo and close button) above a scroll area holding the white form: paper, printer and
// printing-area sections, the hidden tile box and Print. The controls are kept in members for
// connectInput and redraw.
QWidget* PrintPreviewPage::buildOptionsColumn() {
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
    closeButton->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton, &QToolButton::clicked, this, [this] { leave(); });
    m_closeButton = closeButton;
    header->addWidget(closeButton);
    columnLayout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // it follows the focused option
    scroll->setFrameShape(QFrame::NoFrame);
    // An always-on bar keeps the viewport width fixed, so the form does not reflow when its
    // content starts or stops overflowing.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    // With auto-fill on, the palette's white Window colour paints the panel's background.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    scroll->setWidget(panel);
    columnLayout->addWidget(scroll, 1);

    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(14, 12, 14, 12);
    form->setSpacing(5);

    QStringList paperNames;
    // Lists paperSizes() in order; redraw selects by findText on the state's paper name, so a name
    // absent from this list clears the selection (index -1).
    for (const PaperSize& paper : paperSizes())
        paperNames << paper.name;
    form->addWidget(AppText::h3(QStringLiteral("Paper Options")));
    form->addWidget(divider());
    m_paperBox = new AppDropdown(paperNames);
    // Index 0 is portrait and 1 landscape; the activated handler and redraw both rely on this
    // order.
    m_orientationBox = new AppDropdown({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    form->addLayout(pair(labelled(QStringLiteral("Paper size:"), m_paperBox),
                         labelled(QStringLiteral("Orientation"), m_orientationBox)));
    // Empty until redraw sets the orientation-mismatch warning, whose presence also decides
    // whether it is visible.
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
    // The state receives the item's text, and redraw selects by findText on the state's quality,
    // so the two must use the same names.
    m_qualityBox = new AppDropdown({QStringLiteral("Normal"), QStringLiteral("High")});
    m_copiesField = numberField(QStringLiteral("1"));
    form->addLayout(pair(labelled(QStringLiteral("Quality "), m_qualityBox),
                         labelled(QStringLiteral("Copies: "), m_copiesField)));
    // The printer line: a progress ring while the list loads, then the drop-down.
    auto* printerControl = new QWidget;
    auto* printerLayout = new QVBoxLayout(printerControl);
    printerLayout->setContentsMargins(0, 0, 0, 0);
    printerLayout->setSpacing(0);
    // The same height as the dropdown, so swapping the two in redraw does not shift the form.
    m_printerLoading = new QWidget;
    m_printerLoading->setFixedHeight(AppDropdown::boxHeight);
    auto* loadingRow = new QHBoxLayout(m_printerLoading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(new ProgressSpinner(16, 2));
    loadingRow->addWidget(bodyLabel(QStringLiteral("Loading printers...")));
    loadingRow->addStretch(1);
    printerLayout->addWidget(m_printerLoading);
    m_printerBox = new AppDropdown;
    // Shown when redraw sets index -1, that is, when no printer is selected.
    m_printerBox->setPlaceholderText(QStringLiteral("Select printer"));
    printerLayout->addWidget(m_printerBox);
    form->addWidget(labelled(QStringLiteral("Printer: "), printerControl));
    // Fed the selected printer and paper by followPrinterAndPaper whenever the state signals a
    // change to either.
    m_calibration = new CalibrationControls;
    form->addWidget(m_calibration);

    form->addSpacing(2);
    form->addWidget(AppText::h3(QStringLiteral("Printing Area")));
    form->addWidget(divider());
    // The initial values in their shortest form; anything that rewrites them uses two decimals.
    m_widthField = numberField(formatNumber(m_state->_selectionWidth));
    m_heightField = numberField(formatNumber(m_state->_selectionHeight));
    form->addLayout(pair(labelled(QStringLiteral("Width (inches)"), m_widthField),
                         labelled(QStringLiteral("Height (inches)"), m_heightField)));
    m_tileSwitch = new QCheckBox(QStringLiteral("Print on several sheets"));
    m_tileSwitch->setFont(AppStyles::bodyText().font());
    form->addWidget(m_tileSwitch);
    // The tile options are made when first asked for: the screen without them is as it always was.
    m_tileBox = new QWidget;
    // Kept so setTileMode can append the options panel under the note and spinner later.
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
    // Starts disabled; redraw enables it only when a printer is selected and no print is running.
    m_printButton = new PrimaryButton({.label = QStringLiteral("Print"),
                                       .action = [this] { m_state->print(); },
                                       .enabled = false,
                                       .icon = AppIcons::icon(QStringLiteral("print"), Qt::white)});
    form->addWidget(m_printButton, 0, Qt::AlignHCenter);
    // The trailing stretch keeps the form at the top when the panel is taller than its content.
    form->addStretch(1);
    return column;
}

void PrintPreviewPage::connectInput() {
    // Field texts are rewritten only on selectionRewritten, not on every change, so a redraw never
    // overwrites what the user is typing.
    connect(m_state, &CurrentPagePrint::changed, this, &PrintPreviewPage::redraw);
    connect(m_state, &CurrentPagePrint::selectionRewritten, this, &PrintPreviewPage::rewriteSizeTexts);
    connect(m_state, &CurrentPagePrint::printerOrPaperChanged, this,
            &PrintPreviewPage::followPrinterAndPaper);
    connect(m_state, &CurrentPagePrint::printerMarginsArrived, this, &PrintPreviewPage::takeMargins);
    connect(m_state, &CurrentPagePrint::message, this,
            [this](const QString& text, int durationMs) { showMessage(text, durationMs); });

    // textEdited fires only for user edits, never for setText, so rewriteField's updates do not
    // feed back into the state.
    connect(m_widthField, &QLineEdit::textEdited, m_state, &CurrentPagePrint::changeWidthText);
    connect(m_heightField, &QLineEdit::textEdited, m_state, &CurrentPagePrint::changeHeightText);
    connect(m_copiesField, &QLineEdit::textEdited, m_state, &CurrentPagePrint::changeCopiesText);
    // activated fires only on a user's choice, not on redraw's setCurrentIndex, so redraw cannot
    // loop back into the state.
    connect(m_paperBox, &QComboBox::activated, this,
            [this](int index) { m_state->choosePaper(m_paperBox->itemText(index)); });
    connect(m_orientationBox, &QComboBox::activated, this, [this](int index) {
        const bool landscape = index == 1;
        if (m_tileOptions) // "as chosen above" follows the orientation
            m_state->_tileSettings = m_tileOptions->settings(landscape);
        // Runs after the tile settings are recomputed for the new orientation, so the state
        // already holds them when it handles the change.
        m_state->chooseOrientation(landscape);
    });
    connect(m_qualityBox, &QComboBox::activated, this,
            [this](int index) { m_state->chooseQuality(m_qualityBox->itemText(index)); });
    // The index goes to the state as is; it matches the state's list because redraw rebuilds the
    // box from that list in the same order.
    connect(m_printerBox, &QComboBox::activated, m_state, &CurrentPagePrint::choosePrinter);
    connect(m_calibration, &CalibrationControls::message, this,
            [this](const QString& text, int durationMs) { showMessage(text, durationMs); });
    connect(m_tileSwitch, &QCheckBox::toggled, this, &PrintPreviewPage::setTileMode);

    // Escape, the Back key and Alt+Left all call leave, and only while focus is inside this
    // screen.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { leave(); });
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Back), this);
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { leave(); });
    auto* altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    altLeft->setContext(Qt::WidgetWithChildrenShortcut);
    connect(altLeft, &QShortcut::activated, this, [this] { leave(); });
}

PrintPreviewPage::~PrintPreviewPage() {
    // Closes the document explicitly; the QPdfDocument object itself is deleted later as this
    // widget's child.
    m_document->close();
}

// Copies the whole state onto the controls. The m_redrawing flag makes a redraw triggered while
// one is running return at once.
void PrintPreviewPage::redraw() {
    if (m_redrawing)
        return;
    m_redrawing = true;
    const CurrentPagePrint& s = *m_state;
    // Shows the spinner while the state is loading; the box is laid out only when it is the page
    // being shown.
    m_previewStack->setCurrentIndex(s._isLoading ? 0 : 1);
    if (!s._isLoading)
        m_box->relayout();
    updateTiling();
    // findText returns -1 for an unknown name, which clears the shown selection.
    m_paperBox->setCurrentIndex(m_paperBox->findText(s._paperSize));
    m_orientationBox->setCurrentIndex(s._isLandscape ? 1 : 0);
    m_qualityBox->setCurrentIndex(m_qualityBox->findText(s._quality));
    const std::optional<QString> hint = s._orientationMismatchWarning();
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
    m_paperWidthText->setText(QStringLiteral("Width: ") + PrintArea::twoDecimals(s._paperWidth) +
                              QStringLiteral(" in"));
    m_paperHeightText->setText(QStringLiteral("Height: ") + PrintArea::twoDecimals(s._paperHeight) +
                               QStringLiteral(" in"));

    // Exactly one of the spinner row and the dropdown is visible.
    m_printerLoading->setVisible(s._isLoadingPrinters);
    m_printerBox->setVisible(!s._isLoadingPrinters);
    QStringList names;
    for (const Printer& printer : s._printers)
        names << printer.name;
    QStringList shown;
    for (int i = 0; i < m_printerBox->count(); ++i)
        shown << m_printerBox->itemText(i);
    // Rebuilds only when the names differ, because clear() resets the current item and any open
    // popup. Three unchanged printers leave the box untouched.
    if (shown != names) {
        m_printerBox->clear();
        m_printerBox->addItems(names);
    }
    // indexOf gives -1 when the selected printer is missing from the list, which shows the
    // placeholder.
    m_printerBox->setCurrentIndex(
        s._selectedPrinter ? static_cast<int>(s._printers.indexOf(*s._selectedPrinter)) : -1);

    // While printing, the button reads "Printing...", loses its icon and is disabled.
    m_printButton->setLabel(s._isPrinting ? QStringLiteral("Printing...") : QStringLiteral("Print"));
    m_printButton->setIcon(s._isPrinting ? QIcon() : AppIcons::icon(QStringLiteral("print"), Qt::white));
    m_printButton->setButtonEnabled(s._selectedPrinter.has_value() && !s._isPrinting);
    m_redrawing = false;
}

// Writes only when the text differs; setText moves the cursor to the end. For example, 8.5 becomes
// "8.50", and a field already reading "8.50" is left alone.
void PrintPreviewPage::rewriteField(QLineEdit* field, double value) {
    const QString text = PrintArea::twoDecimals(value);
    if (field->text() != text)
        field->setText(text);
}

void PrintPreviewPage::rewriteSizeTexts() {
    rewriteField(m_widthField, m_state->_selectionWidth);
    rewriteField(m_heightField, m_state->_selectionHeight);
}

// Hands the state the box's current pixel size along with the pixel deltas.
void PrintPreviewPage::onDrag(double dx, double dy) {
    const QRect box = m_box->box();
    m_state->dragBy(dx, dy, box.width(), box.height());
}

// For the two size fields, losing focus or pressing Return or Enter replaces the typed text with
// the state's value in two decimals. For example, "8.5" becomes "8.50", and unusable text goes
// back to the last accepted value.
bool PrintPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widthField || watched == m_heightField) {
        auto* field = static_cast<QLineEdit*>(watched);
        // The state's current value for whichever field sent the event.
        const double value = field == m_widthField ? m_state->_selectionWidth : m_state->_selectionHeight;
        if (event->type() == QEvent::FocusOut) {
            rewriteField(field, value);
            redraw();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                rewriteField(field, value);
                redraw();
                focusNextChild();
                // Consuming the key keeps Enter from reaching the line edit; focus has already
                // moved on.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PrintPreviewPage::showMessage(const QString& text, int durationMs) {
    MessageBar::show(this, text, durationMs);
}

void PrintPreviewPage::setTileMode(bool on) {
    // An early return when the state is already in this mode stops the checkbox's toggled signal
    // and code calls from repeating the work.
    if (m_state->_tileMode == on)
        return;
    if (m_tileSwitch->isChecked() != on) {
        // When called from code, syncs the checkbox with its signals blocked, so it does not call
        // back into this method.
        const QSignalBlocker blocker(m_tileSwitch);
        m_tileSwitch->setChecked(on);
    }
    if (on) {
        if (!m_tileOptions) {
            m_tileOptions = new TileOptionsPanel;
            m_tileBoxLayout->addWidget(m_tileOptions);
            // Made late, the panel's controls would come last in the Tab order: after the switch instead.
            QList<QWidget*> order{m_tileSwitch};
            // Walks the focus chain from the panel until it leaves the panel's descendants,
            // keeping the widgets that take Tab focus themselves rather than through a proxy. Each
            // adjacent pair in the switch, those widgets and Print is then chained.
            for (QWidget* w = m_tileOptions->nextInFocusChain(); m_tileOptions->isAncestorOf(w);
                 w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                    order.append(w);
            order.append(m_printButton);
            for (qsizetype i = 1; i < order.size(); ++i)
                QWidget::setTabOrder(order.at(i - 1), order.at(i));
            // Panel edits reach the state with the current orientation.
            connect(m_tileOptions, &TileOptionsPanel::settingsChanged, this,
                    [this] { m_state->setTileSettings(m_tileOptions->settings(m_state->_isLandscape)); });
        }
        // The margins may have arrived before the panel existed; otherwise takeMargins sets the
        // overlap when they come.
        if (m_state->_printerMargins)
            m_tileOptions->setMinimumOverlap(Tiling::minimumOverlap(*m_state->_printerMargins));
        // Copied into the state before setTileMode, so the state's first tiling uses the panel's
        // values.
        m_state->_tileSettings = m_tileOptions->settings(m_state->_isLandscape);
    }
    m_tileBox->setVisible(on);
    m_state->setTileMode(on);
}

void PrintPreviewPage::followPrinterAndPaper() {
    // An empty name is passed when no printer is selected.
    m_calibration->setPrinter(m_state->_selectedPrinter ? m_state->_selectedPrinter->name : QString());
    m_calibration->setPaperSize(m_state->_paperSize);
}

void PrintPreviewPage::takeMargins(const Tiling::PaperMargins& margins) {
    // Without a panel there is nothing to update; setTileMode reads the stored margins when it
    // makes one.
    if (!m_tileOptions)
        return;
    m_tileOptions->setMinimumOverlap(Tiling::minimumOverlap(margins));
    // Re-read, since a new minimum overlap can change the panel's settings.
    m_state->_tileSettings = m_tileOptions->settings(m_state->_isLandscape);
}

// Applies the state's tile plan to the overlay, the margins spinner and the problem note.
void PrintPreviewPage::updateTiling() {
    TileGridOverlay* overlay = m_box->tiles();
    const CurrentPagePrint::TilePlan plan = m_state->tilePlan();
    m_marginsSpinner->setVisible(plan.waitingForMargins);
    if (plan.layout)
        overlay->setTiling(*plan.layout, m_state->pageWidth() * 72, m_state->pageHeight() * 72);
    else
        overlay->clear();
    // Hidden outside tile mode even if a layout exists.
    overlay->setVisible(m_state->_tileMode);
    m_tileNote->setText(plan.problem);
    m_tileNote->setVisible(!plan.problem.isEmpty());
}

TileGridOverlay* PrintPreviewPage::tileOverlay() const {
    return m_box->tiles();
}

QString PrintPreviewPage::tileProblem() const {
    // isVisibleTo(this) reports the note whenever it would be shown within the screen, even if the
    // screen itself is hidden.
    return m_tileNote->isVisibleTo(this) ? m_tileNote->text() : QString();
}

void PrintPreviewPage::leave() {
    Diagnostics::write(QStringLiteral("Tasto back intercettato!"));
    Navigator* navigator = Navigator::of(this);
    // Pops only when this screen is the navigator's current one and there is something to pop;
    // otherwise the screen deletes itself once control returns to the event loop.
    if (navigator && navigator->currentScreen() == this && navigator->canPop())
        navigator->pop();
    else
        deleteLater();
}

QString PrintPreviewPage::paperLine() const {
    // Both texts joined by a space, for example "Width: 8.50 in Height: 11.00 in".
    return m_paperWidthText->text() + QLatin1Char(' ') + m_paperHeightText->text();
}

QString PrintPreviewPage::orientationHint() const {
    return m_hint->isVisibleTo(this) ? m_hint->text() : QString();
}

bool PrintPreviewPage::showsProgress() const {
    // Index 0 is the spinner page.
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
    // The box rectangle is in m_box's coordinates, so it is shifted by m_box's position within
    // this screen.
    return m_box->box().translated(m_box->mapTo(this, QPoint(0, 0)));
}
