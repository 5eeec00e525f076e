/*
 * Implements BaseButton, which paints itself entirely in paintEvent. All state lives in m_options.
 * The enabled and loading setters go through applyState, which enables the widget and starts or
 * stops the spinner. The label and icon setters change the size, so they call updateGeometry and
 * update. The looping m_spin animation repaints on each value change, and paintEvent reads its
 * current angle to draw the arc. A click reaches the stored action only while isClickable holds.
 */
#include "base_button.h"

#include "app_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

BaseButton::BaseButton(Options options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
    setFont(AppStyles::buttonTextStyle().font());
    setCursor(Qt::PointingHandCursor);
    setText(caption());
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    // Going from 0 to 360 in 1000 ms turns the spinner once a second. A loop count of -1 repeats
    // it until stop().
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    // qOverload picks the argument-less update(), because QWidget::update is overloaded and the
    // QVariant the signal carries is not wanted.
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The widget is disabled whenever it is not clickable, but a click
        // queued before a state change must not run the action either.
        if (!isClickable() || !m_options.action)
            return;
        // A copy runs: the action may replace itself (setAction) while it runs.
        const std::function<void()> action = m_options.action;
        action();
    });
    // Derives the initial widget enabled state and the spinner from the options passed in.
    applyState();
}

void BaseButton::setLabel(const QString& label) {
    m_options.label = label;
    setText(caption());
    // The caption width feeds sizeHint, so a new label needs a geometry update and not only a
    // repaint.
    updateGeometry();
    update();
}

void BaseButton::setButtonEnabled(bool enabled) {
    m_options.enabled = enabled;
    applyState();
}

void BaseButton::setLoading(bool loading) {
    m_options.loading = loading;
    applyState();
}

void BaseButton::setIcon(const QIcon& icon) {
    m_options.icon = icon;
    updateGeometry();
    update();
}

void BaseButton::applyState() {
    setEnabled(isClickable());
    if (m_options.loading)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

QColor BaseButton::captionColor() const {
    // This keys to isClickable, so the caption of a loading button is grey too. spinnerColor keys
    // only to enabled, so an enabled button shows a white spinner while it loads.
    return isClickable() ? AppColors::white : AppColors::grey;
}

QColor BaseButton::spinnerColor() const {
    return m_options.enabled ? AppColors::white : AppColors::grey;
}

QSize BaseButton::contentSize() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(caption());
    if (!m_options.icon.isNull())
        width += iconSize + iconGap;
    // The height is the taller of the text line and iconSize, even without an icon. Example: a 100
    // px caption with an icon gives 100 + 20 + 8 = 128 wide, and sizeHint adds 2 × 32 to make 192.
    return {width, std::max(metrics.height(), iconSize)};
}

QSize BaseButton::sizeHint() const {
    const QSize content = contentSize();
    return {content.width() + 2 * horizontalPadding, content.height() + 2 * verticalPadding};
}

void BaseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Raised: a soft shadow under the fill.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    if (isClickable()) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1.5), cornerRadius, cornerRadius);
        painter.fillPath(shadow, QColor(0, 0, 0, 40));
    }
    QPainterPath fill;
    fill.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(fill, currentFillColor());

    // While loading, the spinner replaces both icon and caption, hence the early return.
    if (showsSpinner()) {
        const QRectF spinner(box.center().x() - spinnerSize / 2.0, box.center().y() - spinnerSize / 2.0,
                             spinnerSize, spinnerSize);
        painter.setPen(QPen(spinnerColor(), spinnerStroke, Qt::SolidLine, Qt::RoundCap));
        // QPainter arc angles are in sixteenths of a degree and run counter-clockwise, so negating
        // the animation value moves the start clockwise. At 90° the start is -1440, and the 270°
        // span leaves a quarter-circle gap.
        const int start = static_cast<int>(-m_spin->currentValue().toReal() * 16);
        // The 1 px inset keeps the 2 px stroke inside the spinner square.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), start, 270 * 16);
        return;
    }

    const QSize content = contentSize();
    // The icon and caption are centred as one block. x starts half the content width left of
    // centre, and the icon moves it on by iconSize + iconGap before the text.
    qreal x = box.center().x() - content.width() / 2.0;
    if (!m_options.icon.isNull()) {
        const QRectF iconRect(x, box.center().y() - iconSize / 2.0, iconSize, iconSize);
        m_options.icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter,
                             isClickable() ? QIcon::Normal : QIcon::Disabled);
        x += iconSize + iconGap;
    }
    painter.setPen(captionColor());
    painter.setFont(font());
    // The rectangle runs from x to the box's right edge with left alignment, so the caption begins
    // right after the icon, where contentSize accounted for it.
    painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     caption());
}
