/*
 * Builds the projector's column of controls and wires each one to a ProjectorState that the panel
 * owns and shares with the ProjectorWindow. Edits flow from the widgets into the state through
 * setters. The state's changed signal then brings every value back through redraw, which writes
 * into the widgets while their signals are blocked, so nothing echoes back. followView keeps the
 * state's page size and the window's source and page in step with the viewer. listScreens rebuilds
 * the screen list when screens come and go, and hides the window if its screen went. Closing the
 * panel hides the window; closing the window or destroying the view closes the panel.
 */
#include "projector_panel.h"

#include "components/app_dropdown.h"
#include "components/app_styles.h"
#include "components/app_text.h"
#include "components/screen_identity_of.h"
#include "components/secondary_button.h"
#include "display/projector_state.h"
#include "projector_map.h"
#include "projector_window.h"
#include "viewer/viewer_pdf_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The buddy links the label to its field, so the label's mnemonic and accessibility point at that
// field.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppStyles::bodyText().font());
    label->setBuddy(buddy);
    return label;
}

// The input-method hint only shapes the on-screen keyboard and does not validate anything.
// Whatever is typed reaches the state as raw text through textEdited.
QLineEdit* numberField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setFixedWidth(72);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 4px; }"));
    return field;
}

QToolButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppStyles::bodyText().font());
    return button;
}

QCheckBox* checkBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    box->setFont(AppStyles::bodyText().font());
    return box;
}

} // namespace

// The members are built in header order, so m_state exists before m_window receives it. Both are
// children of the panel, so they go when the panel goes.
ProjectorPanel::ProjectorPanel(ViewerPdfView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_state(new ProjectorState(this)),
      m_window(new ProjectorWindow(m_state, this)) {
    setWindowTitle(QStringLiteral("Projector"));
    setAccessibleName(QStringLiteral("Projector controls"));
    // Closing the panel deletes it, and with it the state and the projector window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(AppText::h3(QStringLiteral("Projector"), this));
    m_screen = new AppDropdown(this);
    m_screen->setAccessibleName(QStringLiteral("Projector screen"));
    // m_screens and the drop-down are filled in the same order, so a drop-down index is also an
    // index into m_screens. chooseScreen and listScreens rely on this.
    for (QScreen* screen : screens()) {
        m_screens.append(screen);
        m_screen->addItem(screenLabel(screen));
    }
    layout->addWidget(fieldLabel(QStringLiteral("Screen"), m_screen, this));
    layout->addWidget(m_screen);
    m_screenMessage = new QLabel(this);
    m_screenMessage->setTextFormat(Qt::PlainText);
    m_screenMessage->setWordWrap(true);
    m_screenMessage->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_screenMessage->setAccessibleName(QStringLiteral("Screen message"));
    m_screenMessage->hide();
    layout->addWidget(m_screenMessage);

    auto* rectangle = new QGridLayout;
    m_width = numberField(QStringLiteral("Rectangle width"), this);
    m_height = numberField(QStringLiteral("Rectangle height"), this);
    m_unit = new AppDropdown({QStringLiteral("in"), QStringLiteral("cm")}, this);
    m_unit->setAccessibleName(QStringLiteral("Rectangle unit"));
    rectangle->addWidget(fieldLabel(QStringLiteral("Width"), m_width, this), 0, 0);
    rectangle->addWidget(fieldLabel(QStringLiteral("Height"), m_height, this), 0, 1);
    rectangle->addWidget(m_width, 1, 0);
    rectangle->addWidget(m_height, 1, 1);
    rectangle->addWidget(m_unit, 1, 2);
    // This label and the "Width" label both name m_width as their buddy.
    layout->addWidget(fieldLabel(QStringLiteral("Rectangle on the table"), m_width, this));
    layout->addLayout(rectangle);
    m_rectangleMessage = new QLabel(this);
    m_rectangleMessage->setTextFormat(Qt::PlainText);
    m_rectangleMessage->setWordWrap(true);
    m_rectangleMessage->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_rectangleMessage->setAccessibleName(QStringLiteral("Rectangle message"));
    layout->addWidget(m_rectangleMessage);
    m_calibrate = new SecondaryButton({QStringLiteral("Calibrate"),
                                       [this] {
                                           // A single button both starts and ends calibration;
                                           // redraw renames it "Done" while calibrating.
                                           if (m_state->isCalibrating())
                                               m_state->finishCalibrating();
                                           else
                                               m_state->startCalibrating();
                                       }},
                                      this);
    m_calibrate->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_calibrate);
    // Rear projection or a mirror on the ceiling: the grid comes out mirrored
    // on the table, and only swapped handles can be dragged onto the marks.
    m_mirroredMount = checkBox(QStringLiteral("Mirrored mount"), this);
    m_mirroredMount->setAccessibleDescription(
        QStringLiteral("The picture comes out mirrored on the table: swaps the corner handles."));
    layout->addWidget(m_mirroredMount);

    m_checkGrid = checkBox(QStringLiteral("Check grid"), this);
    m_invert = checkBox(QStringLiteral("Light lines on black"), this);
    m_mirror = checkBox(QStringLiteral("Mirror"), this);
    m_thickening = new QSpinBox(this);
    // The upper bound comes from the state, so the spin box cannot offer a thickening that the
    // state does not take.
    m_thickening->setRange(0, ProjectorState::maximumLineThickening);
    m_thickening->setSuffix(QStringLiteral(" px"));
    m_thickening->setAccessibleName(QStringLiteral("Line thickening"));
    auto* thickening = new QHBoxLayout;
    thickening->addWidget(fieldLabel(QStringLiteral("Thicker lines"), m_thickening, this));
    thickening->addWidget(m_thickening);
    thickening->addStretch(1);
    m_rotateLeft = textButton(QStringLiteral("Rotate left"), this);
    m_rotateRight = textButton(QStringLiteral("Rotate right"), this);
    auto* turns = new QHBoxLayout;
    turns->addWidget(m_rotateLeft);
    turns->addWidget(m_rotateRight);
    turns->addStretch(1);
    layout->addWidget(m_checkGrid);
    layout->addWidget(m_invert);
    layout->addLayout(thickening);
    layout->addLayout(turns);
    layout->addWidget(m_mirror);

    m_map = new ProjectorMap(m_state, this);
    layout->addWidget(m_map, 1);
    m_measure = new SecondaryButton({QStringLiteral("Measure"),
                                     [this] {
                                         // The measuring flag lives on the map, not in the state,
                                         // so no changed signal follows. redraw is called directly
                                         // to update the button label and the prompt.
                                         m_map->setMeasuring(!m_map->isMeasuring());
                                         if (!m_map->isMeasuring())
                                             m_state->clearMeasure();
                                         redraw();
                                     }},
                                    this);
    m_measure->setFocusPolicy(Qt::StrongFocus);
    m_measureLabel = new QLabel(this);
    m_measureLabel->setTextFormat(Qt::PlainText);
    m_measureLabel->setFont(AppStyles::bodyText().font());
    m_measureLabel->setAccessibleName(QStringLiteral("Measured distance"));
    layout->addWidget(m_measure);
    layout->addWidget(m_measureLabel);
    m_close = new SecondaryButton({QStringLiteral("Stop projecting"), [this] { close(); }}, this);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setAccessibleName(m_close->label());
    layout->addWidget(m_close);

    // textEdited fires only on user edits, not on setText, so redraw writing the state's text back
    // does not loop into the setters.
    connect(m_width, &QLineEdit::textEdited, m_state, &ProjectorState::setWidthText);
    connect(m_height, &QLineEdit::textEdited, m_state, &ProjectorState::setHeightText);
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 1 is "cm" in the list built above; every other index, including -1, counts as
        // inches.
        m_state->setUnit(index == 1 ? LengthUnit::Centimetres : LengthUnit::Inches);
    });
    connect(m_mirroredMount, &QCheckBox::toggled, m_state, &ProjectorState::setMirroredMount);
    connect(m_checkGrid, &QCheckBox::toggled, m_state, &ProjectorState::setCheckGridShown);
    connect(m_invert, &QCheckBox::toggled, m_state, &ProjectorState::setInverted);
    connect(m_mirror, &QCheckBox::toggled, m_state, &ProjectorState::setMirrored);
    connect(m_thickening, &QSpinBox::valueChanged, m_state, &ProjectorState::setLineThickening);
    connect(m_rotateLeft, &QToolButton::clicked, m_state, &ProjectorState::rotateLeft);
    connect(m_rotateRight, &QToolButton::clicked, m_state, &ProjectorState::rotateRight);
    connect(m_state, &ProjectorState::changed, this, &ProjectorPanel::redraw);
    // The window's close reaches the panel's close, whose closeEvent hides the window again.
    connect(m_window, &ProjectorWindow::closed, this, &QWidget::close);
    // m_view is a QPointer and may be null. Without a view, the panel never follows a source or
    // page sizes.
    if (m_view) {
        connect(m_view, &ViewerPdfView::sourceChanged, this, &ProjectorPanel::followView);
        // A page's true size may be read after the projector opened on it.
        connect(m_view, &ViewerPdfView::pagePointSizesChanged, this, &ProjectorPanel::followView);
        // When the viewer goes, nothing is left to project, so the controls close.
        connect(m_view, &QObject::destroyed, this, &QWidget::close);
    }

    // An explicit chain in the column's visual order; the map sits between the drawing options and
    // Measure.
    QWidget::setTabOrder(m_screen, m_width);
    QWidget::setTabOrder(m_width, m_height);
    QWidget::setTabOrder(m_height, m_unit);
    QWidget::setTabOrder(m_unit, m_calibrate);
    QWidget::setTabOrder(m_calibrate, m_mirroredMount);
    QWidget::setTabOrder(m_mirroredMount, m_checkGrid);
    QWidget::setTabOrder(m_checkGrid, m_invert);
    QWidget::setTabOrder(m_invert, m_thickening);
    QWidget::setTabOrder(m_thickening, m_rotateLeft);
    QWidget::setTabOrder(m_rotateLeft, m_rotateRight);
    QWidget::setTabOrder(m_rotateRight, m_mirror);
    QWidget::setTabOrder(m_mirror, m_map);
    QWidget::setTabOrder(m_map, m_measure);
    QWidget::setTabOrder(m_measure, m_close);

    QScreen* first = defaultScreen(parent ? parent->window() : nullptr);
    // indexOf gives -1 when the default screen is not listed; that is clamped to the first entry.
    const int index = std::max(0, int(m_screens.indexOf(first)));
    m_screen->setCurrentIndex(index);
    // The signal is not connected yet, so the first choice is applied by hand exactly once. The
    // window is hidden and no screen is lost at this point, so only the state learns of the
    // screen.
    chooseScreen(index);
    connect(m_screen, &QComboBox::currentIndexChanged, this, &ProjectorPanel::chooseScreen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { listScreens(); });
    // A removed screen may still appear in QGuiApplication::screens() during this signal, so it is
    // passed on to be skipped.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* gone) { listScreens(gone); });
    // Takes the viewer's current source and page size, then fills every widget from the state's
    // starting values.
    followView();
    redraw();
}

ProjectorPanel::~ProjectorPanel() = default;

QList<QScreen*> ProjectorPanel::screens() {
    // The same list, in the same order, that the drop-down shows.
    return QGuiApplication::screens();
}

// Returns the first listed screen that is not the main window's. With no main window, the primary
// screen counts as its own. Example: with screens A and B and the main window on B, the result is
// A; with A alone, it is A.
QScreen* ProjectorPanel::defaultScreen(const QWidget* mainWindow) {
    QScreen* own = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    for (QScreen* screen : screens())
        if (screen != own)
            return screen;
    return own;
}

QString ProjectorPanel::screenLabel(const QScreen* screen) {
    // Example label: the screen's name, then its model in parentheses when the model is non-empty
    // and differs from the name, then ", 1920 × 1080" from screenIdentityOf's pixel size.
    const QSize pixels = screenIdentityOf(screen).pixelSize;
    QString label = screen->name();
    if (!screen->model().isEmpty() && screen->model() != label)
        label += QStringLiteral(" (") + screen->model() + QLatin1Char(')');
    return label + QStringLiteral(", %1 × %2").arg(pixels.width()).arg(pixels.height());
}

void ProjectorPanel::chooseScreen(int index) {
    // value() returns null for an out-of-range index such as -1, and the QPointer is null once its
    // screen is destroyed; either case is ignored.
    QScreen* screen = m_screens.value(index);
    if (!screen)
        return;
    // The state gets the screen's identity and its geometry size in logical pixels.
    m_state->chooseScreen(screenIdentityOf(screen), QSizeF(screen->geometry().size()));
    // The window moves only when it is showing, or when projecting stopped because its screen
    // went. Choosing any screen then resumes projecting and clears the lost state.
    if (m_window->isVisible() || m_screenLost)
        m_window->showOn(screen);
    m_screenLost = false;
    m_screenMessage->hide();
}

void ProjectorPanel::listScreens(QScreen* gone) {
    // The chosen screen is read before the list is cleared, so it can be found again by pointer.
    QScreen* chosen = m_screens.value(m_screen->currentIndex());
    m_screens.clear();
    // Without the blocker, clearing and refilling would fire currentIndexChanged and call
    // chooseScreen with passing indices.
    const QSignalBlocker blocker(m_screen);
    m_screen->clear();
    for (QScreen* screen : screens()) {
        if (screen == gone)
            continue;
        m_screens.append(screen);
        m_screen->addItem(screenLabel(screen));
    }
    // The chosen screen survives at a possibly new index. With signals blocked, chooseScreen does
    // not run, so the state keeps its screen and the window stays where it is.
    if (chosen && chosen != gone) {
        m_screen->setCurrentIndex(int(m_screens.indexOf(chosen)));
        return;
    }
    // The projector went: no full-screen window is left on whichever screen
    // Qt moves it to (the user's own, most likely). Nothing is chosen, so
    // that choosing any screen projects again.
    m_screen->setCurrentIndex(-1);
    // Only a projection that is running, or one already lost, is hidden and reported; a hidden
    // window simply keeps nothing chosen.
    if (m_window->isVisible() || m_screenLost) {
        m_window->hide();
        m_screenLost = true;
        m_screenMessage->setText(
            QStringLiteral("The projector's screen was disconnected. Choose a screen to project again."));
        m_screenMessage->show();
    }
}

void ProjectorPanel::project() {
    // With nothing chosen and no screen lost, screen is null: showOn then goes full screen
    // wherever the window already is.
    QScreen* screen = m_screens.value(m_screen->currentIndex());
    if (!screen && m_screenLost)
        return; // the message asks for a screen first
    m_window->showOn(screen);
    // showFullScreen may activate the projector window. Taking activation back, and falling back
    // to the screen drop-down when no panel widget has focus, keeps keys on the controls.
    activateWindow(); // the controls keep the keyboard
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        m_screen->setFocus(Qt::OtherFocusReason);
}

// The same page is ignored, so repeated calls do not push the source to the window again.
void ProjectorPanel::setPage(int page) {
    if (page == m_page)
        return;
    m_page = page;
    followView();
}

// Page sizes arrive in PDF points, 72 to the inch: 612 × 792 points become 8.5 × 11 inches. An
// out-of-range page or an empty size leaves the state's page size as it was. The source and page
// still go to the window in every case.
void ProjectorPanel::followView() {
    if (!m_view)
        return;
    const QList<QSizeF>& points = m_view->pagePointSizes();
    if (m_page >= 1 && m_page <= points.size() && !points.at(m_page - 1).isEmpty())
        m_state->setPageSize(points.at(m_page - 1) / 72.0);
    m_window->setSource(m_view->source(), m_page);
}

void ProjectorPanel::redraw() {
    const ProjectorState& state = *m_state;
    // Text is only replaced when it differs, so a field the user is typing in keeps its cursor.
    if (m_width->text() != state.widthText())
        m_width->setText(state.widthText());
    if (m_height->text() != state.heightText())
        m_height->setText(state.heightText());
    const int unit = state.unit() == LengthUnit::Centimetres ? 1 : 0;
    // Setting the index emits currentIndexChanged, which hands the state the unit it already has.
    if (m_unit->currentIndex() != unit)
        m_unit->setCurrentIndex(unit);
    m_rectangleMessage->setText(state.rectangleMessage());
    // An empty message hides the label rather than leaving a blank line.
    m_rectangleMessage->setVisible(!state.rectangleMessage().isEmpty());
    m_calibrate->setLabel(state.isCalibrating() ? QStringLiteral("Done") : QStringLiteral("Calibrate"));
    m_calibrate->setAccessibleName(m_calibrate->label());
    // The blockers last until redraw returns, so setChecked and setValue do not call the state's
    // setters back.
    const QSignalBlocker blockMount(m_mirroredMount), blockGrid(m_checkGrid), blockInvert(m_invert),
        blockMirror(m_mirror), blockThickening(m_thickening);
    m_mirroredMount->setChecked(state.isMirroredMount());
    m_checkGrid->setChecked(state.isCheckGridShown());
    m_invert->setChecked(state.isInverted());
    m_mirror->setChecked(state.isMirrored());
    m_thickening->setValue(state.lineThickening());
    m_measure->setLabel(m_map->isMeasuring() ? QStringLiteral("Stop measuring") : QStringLiteral("Measure"));
    m_measure->setAccessibleName(m_measure->label());
    const QString measured = state.measureText();
    // While measuring without a result, the label shows how to measure; otherwise it shows the
    // state's text, which may be empty.
    m_measureLabel->setText(measured.isEmpty() && m_map->isMeasuring()
                                ? QStringLiteral("Click two points of the page on the map.")
                                : measured);
}

void ProjectorPanel::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the panel; Escape with modifiers and all other keys go to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectorPanel::closeEvent(QCloseEvent* event) {
    // The window is hidden before the close goes on; with WA_DeleteOnClose the panel is then
    // deleted, taking the window with it.
    m_window->hide();
    QWidget::closeEvent(event);
}
