/*
 * Paints a side-panel tile by hand and runs its action when clicked. The constructor wires a
 * colour animation; each step stores the current fill and repaints, and setButtonEnabled retargets
 * that animation, so paintEvent always draws m_fill rather than the target colour. Being not
 * enabled lives only in m_enabled: the widget stays an enabled Qt button, so it still takes focus
 * and clicks, and the clicked handler checks the flag itself.
 */
#include "print_button.h"

#include "components/app_icons.h"
#include "components/app_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

PrintButton::PrintButton(QString iconName, QString label, QColor fillColor, std::function<void()> action,
                         QWidget* parent)
    : QAbstractButton(parent), m_iconName(std::move(iconName)), m_label(std::move(label)),
      m_fillColor(std::move(fillColor)), m_action(std::move(action)), m_fill(m_fillColor),
      m_animation(new QVariantAnimation(this)) {
    setText(m_label);
    // Screen readers get the label on one line; the painted label keeps its line breaks.
    setAccessibleName(QString(m_label).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Reached by Tab and pressed with Space; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(colorDurationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.value<QColor>();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_enabled && m_action)
            m_action();
    });
}

void PrintButton::setButtonEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Starting from the present fill, not the old target, lets a change that arrives mid-fade
    // reverse smoothly.
    m_animation->stop();
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(targetFill());
    m_animation->start();
}

QSize PrintButton::sizeHint() const {
    return {100, 72};
}

void PrintButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, m_fill);
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::navy, 2));
        painter.drawPath(shape);
        painter.setPen(QPen(AppColors::white, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), cornerRadius - 2,
                                cornerRadius - 2);
    }

    const QColor content = m_enabled ? AppColors::white : disabledContent;
    TextStyle style;
    style.size = 11;
    style.weight = 600;
    QFont font = style.font();
    const QFontMetricsF metrics(font);
    const QStringList lines = m_label.split(QLatin1Char('\n'));
    const qreal lineHeight = metrics.height() * 1.2;
    // Icon, gap and lines are centred as one block: two lines at a line height of 18 give 22 + 4 +
    // 36 = 62, so in a 72-high tile drawing starts at y = 5.
    const qreal contentHeight = iconSize + iconGap + lineHeight * lines.size();
    qreal y = (height() - contentHeight) / 2;
    const QPixmap icon = AppIcons::pixmap(m_iconName, content, iconSize, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - iconSize) / 2.0, y), icon);
    y += iconSize + iconGap;
    painter.setFont(font);
    painter.setPen(content);
    for (const QString& line : lines) {
        painter.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}
