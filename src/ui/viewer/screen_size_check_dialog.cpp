/*
 * Runs the screen size check window. An outline widget draws the span held by a ScreenSizeCheck
 * and turns drags and arrow keys into calls on it, while the dialog builds the choice of
 * reference, the ruler's length and unit, a readout, a message line and Save. Every control
 * forwards its input to the check, and the check's changed signal brings the dialog back through
 * redraw, which refreshes the labels, resizes the outline and enables or disables Save. Save
 * closes the dialog only when the check reports that saving worked, and the check's saved signal
 * is passed straight on. Two static helpers turn a QScreen into the plain values the check works
 * with.
 */
#include "screen_size_check_dialog.h"

#include "components/app_styles.h"
#include "components/screen_identity_of.h"
#include "display/screen_calibration_store.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Blank room kept around the outline; drag positions and the drawn span are both measured from
// this left margin.
constexpr int outlineMargin = 24;
// Room beyond the outline's edge to drag it further out.
constexpr int dragRoom = 48;
// An ID-1 card's corner radius, 3.18 mm.
constexpr double cardCornerMm = 3.18;

QString introText(ScreenSizeCheck::Reference reference) {
    if (reference == ScreenSizeCheck::Reference::Card)
        return QStringLiteral("Hold a bank card to the screen, its top-left corner on the outline's. Drag "
                              "the outline's right edge, or press the arrow keys (with Shift for larger "
                              "steps), until it meets the card's right edge.");
    return QStringLiteral("Hold a ruler to the screen along the line, its zero at the left end. Type the "
                          "length to match, then drag the right end, or press the arrow keys (with Shift "
                          "for larger steps), until it meets that mark.");
}

// The outline the user matches: a card (or a ruler's line) from a fixed left
// edge, whose right edge follows a drag or the arrow keys.
class OutlineArea : public QWidget {
public:
    OutlineArea(ScreenSizeCheck* check, QWidget* parent) : QWidget(parent), m_check(check) {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Outline to match"));
        setAccessibleDescription(QStringLiteral("Left and right arrow keys move its right edge by one "
                                                "pixel, with Shift by ten."));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: white;"));
        setCursor(Qt::SizeHorCursor);
        // Sizes the area for the starting span before it is first laid out.
        follow();
    }

    // A new span: the area grows to hold it, within the screen.
    void follow() {
        const QSizeF outline = m_check->cardOutline();
        // Worked through: an outline 323.4 wide gives 324 + 48 + 48 = 420; on a screen with 400
        // free this is cut to 352. Any width below 320 is raised to 320 afterwards, even past the
        // screen's limit.
        int width = int(std::ceil(outline.width())) + 2 * outlineMargin + dragRoom;
        if (const QScreen* shown = screen())
            width = std::min(width, shown->availableGeometry().width() - 2 * outlineMargin);
        // A card needs its own height plus both margins; a ruler's line needs only a fixed three
        // margins, 72.
        const int height = m_check->reference() == ScreenSizeCheck::Reference::Card
                               ? int(std::ceil(outline.height())) + 2 * outlineMargin
                               : 3 * outlineMargin;
        setMinimumSize(std::max(width, 320), height);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF outline = m_check->cardOutline();
        const double left = outlineMargin;
        const double right = left + outline.width();
        QPen line(AppColors::navy, 0); // one device pixel, wherever it lies
        painter.setPen(line);
        if (m_check->reference() == ScreenSizeCheck::Reference::Card) {
            const QRectF card(left, outlineMargin, outline.width(), outline.height());
            // The corner keeps the card's proportion: the outline's width over the card's width in
            // mm gives pixels per mm, so at 4 per mm the 3.18 mm corner is 12.72.
            const double radius = outline.width() * cardCornerMm / ScreenCalibration::cardWidthMm;
            painter.drawRoundedRect(card, radius, radius);
        } else {
            const double y = 1.5 * outlineMargin;
            painter.drawLine(QPointF(left, y), QPointF(right, y));
            painter.drawLine(QPointF(left, y - 10), QPointF(left, y + 10));
        }
        // The edge that moves: a line the full height, easy to see and to grab.
        QPen edge(AppColors::green, 0);
        painter.setPen(edge);
        painter.drawLine(QPointF(right, 4), QPointF(right, height() - 4));
        if (hasFocus()) {
            QPen focus(AppColors::navy, 1, Qt::DotLine);
            painter.setPen(focus);
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        setFocus(Qt::MouseFocusReason);
        // The span is the click's distance from the outline's left margin, so a click both grabs
        // and moves the edge; focus is taken first so the arrow keys work afterwards.
        m_check->setSpan(event->position().x() - outlineMargin);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Only movement with the left button held moves the edge; hovering does nothing.
        if (event->buttons() & Qt::LeftButton)
            m_check->setSpan(event->position().x() - outlineMargin);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool coarse = event->modifiers() & Qt::ShiftModifier;
        switch (event->key()) {
        case Qt::Key_Right:
        // Up and Down act like Right and Left, so either pair of arrows works.
        case Qt::Key_Up:
            m_check->nudge(+1, coarse);
            return;
        case Qt::Key_Left:
        case Qt::Key_Down:
            m_check->nudge(-1, coarse);
            return;
        default:
            QWidget::keyPressEvent(event); // Enter and Escape reach the dialog
        }
    }

    // Repainting on focus in and out draws or clears the dotted focus frame.
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    ScreenSizeCheck* m_check;
};

} // namespace

ScreenSizeCheckDialog::ScreenSizeCheckDialog(ScreenIdentity screen, const ScreenCalibration& current,
                                             double devicePixelRatio, QWidget* parent)
    : QDialog(parent), m_check(new ScreenSizeCheck(std::move(screen), current, devicePixelRatio, this)) {
    setWindowTitle(QStringLiteral("Check screen size"));
    // Window-modal blocks only the parent's window; the dialog is deleted once closed, so a
    // pointer held to it goes stale then.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    m_intro = new QLabel(this);
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    m_intro->setFont(AppStyles::bodyText().font());

    // The item order matters: the index handler below maps index 1 to Ruler and any other index to
    // Card.
    m_reference = new QComboBox(this);
    m_reference->addItem(QStringLiteral("Bank card"));
    m_reference->addItem(QStringLiteral("Ruler"));
    m_reference->setAccessibleName(QStringLiteral("Check with"));
    auto* referenceLabel = new QLabel(QStringLiteral("Check with"), this);
    referenceLabel->setBuddy(m_reference);

    m_rulerRow = new QWidget(this);
    auto* rulerLayout = new QHBoxLayout(m_rulerRow);
    rulerLayout->setContentsMargins(0, 0, 0, 0);
    // The field starts from the check's own text and feeds it back only on typing, since
    // textEdited fires for the user's edits and not for setText.
    m_rulerLength = new QLineEdit(m_check->rulerLengthText(), m_rulerRow);
    m_rulerLength->setAccessibleName(QStringLiteral("Ruler length"));
    m_rulerLength->setFixedWidth(80);
    // As with the reference, index 1 means inches and any other index centimetres.
    m_rulerUnit = new QComboBox(m_rulerRow);
    m_rulerUnit->addItem(QStringLiteral("cm"));
    m_rulerUnit->addItem(QStringLiteral("in"));
    m_rulerUnit->setAccessibleName(QStringLiteral("Ruler length unit"));
    auto* lengthLabel = new QLabel(QStringLiteral("Length"), m_rulerRow);
    lengthLabel->setBuddy(m_rulerLength);
    rulerLayout->addWidget(lengthLabel);
    rulerLayout->addWidget(m_rulerLength);
    rulerLayout->addWidget(m_rulerUnit);
    rulerLayout->addStretch(1);

    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(referenceLabel);
    choiceRow->addWidget(m_reference);
    choiceRow->addSpacing(16);
    choiceRow->addWidget(m_rulerRow);
    choiceRow->addStretch(1);

    m_outline = new OutlineArea(m_check, this);

    m_readout = new QLabel(this);
    m_readout->setFont(AppStyles::bodyText().font());
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #c62828;"));

    auto* buttons = new QDialogButtonBox(this);
    // Save is the default button, so Enter clicks it; its accept role closes nothing by itself,
    // because only its clicked signal is connected.
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_save->setDefault(true);
    m_save->setAccessibleName(QStringLiteral("Save screen size"));
    m_save->setToolTip(QStringLiteral("Keep this size for this screen (Enter)"));
    m_cancel->setToolTip(QStringLiteral("Keep the size as it was (Escape)"));

    auto* layout = new QVBoxLayout(this);
    // Lets the dialog grow as the outline's minimum size grows with the span.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(m_intro);
    layout->addLayout(choiceRow);
    layout->addWidget(m_outline);
    layout->addWidget(m_readout);
    layout->addWidget(m_message);
    layout->addWidget(buttons);

    connect(m_check, &ScreenSizeCheck::changed, this, &ScreenSizeCheckDialog::redraw);
    connect(m_check, &ScreenSizeCheck::saved, this, &ScreenSizeCheckDialog::saved);
    connect(m_reference, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_check->setReference(index == 1 ? ScreenSizeCheck::Reference::Ruler
                                         : ScreenSizeCheck::Reference::Card);
    });
    connect(m_rulerLength, &QLineEdit::textEdited, m_check, &ScreenSizeCheck::setRulerLengthText);
    connect(m_rulerUnit, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_check->setRulerUnit(index == 1 ? ScreenSizeCheck::RulerUnit::Inches
                                         : ScreenSizeCheck::RulerUnit::Centimetres);
    });
    // accept() runs only when save() returns true; otherwise the dialog stays open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_check->save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The ruler's fields stay in the chain even while hidden; Qt skips hidden widgets, so with a
    // card Tab goes from the choice straight to the outline.
    setTabOrder(m_reference, m_rulerLength);
    setTabOrder(m_rulerLength, m_rulerUnit);
    setTabOrder(m_rulerUnit, m_outline);
    setTabOrder(m_outline, m_save);
    setTabOrder(m_save, m_cancel);
    // The outline starts with focus so the arrow keys move the edge at once.
    m_outline->setFocus(Qt::OtherFocusReason);
    redraw();
}

void ScreenSizeCheckDialog::redraw() {
    const bool card = m_check->reference() == ScreenSizeCheck::Reference::Card;
    m_intro->setText(introText(m_check->reference()));
    m_rulerRow->setVisible(!card);
    // The cast holds because m_outline is only ever the OutlineArea built in the constructor;
    // follow resizes it for the new span.
    static_cast<OutlineArea*>(m_outline)->follow();
    m_readout->setText(m_check->readoutText());
    const QString message = m_check->message();
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_save->setEnabled(m_check->canSave());
    // Resizing only when the reference changes keeps the window steady during drags;
    // m_shownReference starts at Card, so a check that starts on Ruler is resized on the first
    // redraw.
    if (m_check->reference() != m_shownReference) {
        m_shownReference = m_check->reference();
        adjustSize(); // a card is taller than a ruler's line
    }
}

ScreenMetrics ScreenSizeCheckDialog::metricsOf(const QScreen* screen) {
    // No screen gives default metrics instead of failing.
    if (!screen)
        return {};
    return {screen->physicalDotsPerInch(), screen->devicePixelRatio(), screen->logicalDotsPerInch()};
}

ScreenCalibration ScreenSizeCheckDialog::calibrationOf(const QScreen* screen) {
    if (!screen)
        return {};
    // A stored check wins; only without one is the size worked out from what the screen reports.
    return ScreenCalibrationStore::load(screenIdentityOf(screen))
        .value_or(ScreenCalibration::reported(metricsOf(screen)));
}
