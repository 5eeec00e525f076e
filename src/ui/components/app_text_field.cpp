/*
 * Wraps a frameless QLineEdit in a widget that paints an outlined border, an optional prefix icon
 * and a label that rests inside the box or floats on its top line. Focus changes reach the wrapper
 * through an event filter on the edit, and text changes through a connected lambda. Both repaint,
 * because the label's position, the label's colour and the border's width depend on focus and
 * emptiness. The placeholder hint is applied only while the edit has the focus.
 */
#include "app_text_field.h"

#include "app_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int iconSize = 20;
constexpr int sidePadding = 12;
constexpr int labelInset = 10; // the floating label's distance from the left edge
constexpr int topReserve = 8;  // room above the border for the floating label
} // namespace

AppTextField::AppTextField(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_edit(new QLineEdit(this)) {
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The password mask is U+2022 on every platform (styles differ: Fusion draws U+25CF).
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; lineedit-password-character: 8226; }"));
    m_edit->setFont(AppStyles::bodyText().font());
    QPalette hintPalette = m_edit->palette();
    hintPalette.setColor(QPalette::PlaceholderText, AppColors::lightText);
    m_edit->setPalette(hintPalette);
    auto* layout = new QHBoxLayout(this);
    // The top margin is the label reserve plus 14, that is 22, so the edit sits inside the border
    // and below the floating label; sizeHint uses the same sums.
    layout->setContentsMargins(sidePadding, topReserve + 14, sidePadding, 14);
    layout->addWidget(m_edit);
    m_edit->installEventFilter(this);
    // Focusing the wrapper hands the focus to the edit, whose FocusIn the filter then sees.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, &AppTextField::submitted);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        update();
        Q_EMIT textChanged(text);
    });
}

QString AppTextField::text() const {
    return m_edit->text();
}

void AppTextField::setText(const QString& text) {
    m_edit->setText(text);
}

void AppTextField::setHint(const QString& hint) {
    m_hint = hint;
    // While the edit is unfocused the hint is only stored, and the next FocusIn applies it.
    if (m_edit->hasFocus())
        m_edit->setPlaceholderText(hint);
}

void AppTextField::setPrefixIcon(const QIcon& icon) {
    m_icon = icon;
    QMargins margins = layout()->contentsMargins();
    // With an icon the text starts after it, at 12 + 20 + 10 = 42 from the left.
    margins.setLeft(icon.isNull() ? sidePadding : sidePadding + iconSize + 10);
    layout()->setContentsMargins(margins);
    update();
}

void AppTextField::setPassword(bool password) {
    m_edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool AppTextField::labelFloats() const {
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

qreal AppTextField::borderWidth() const {
    return m_edit->hasFocus() ? 2.0 : AppStyles::inputBorder().width;
}

QSize AppTextField::sizeHint() const {
    return {320, topReserve + 14 + m_edit->sizeHint().height() + 14};
}

QRectF AppTextField::borderRect() const {
    const qreal half = borderWidth() / 2;
    // The box starts topReserve below the widget's top so that the floating label has room above
    // it. It is inset by half the pen width so the stroke stays inside.
    return QRectF(rect()).adjusted(half, topReserve + half, -half, -half);
}

QFont AppTextField::floatingLabelFont() const {
    return AppStyles::bodyText().merged({12, 600, std::nullopt}).font();
}

void AppTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BorderStyle& border = AppStyles::inputBorder();
    const QRectF box = borderRect();
    const bool floats = labelFloats();

    QPainterPath outline;
    outline.addRoundedRect(box, border.radius, border.radius);
    if (floats) {
        // Leave a gap in the top line for the label.
        const QFontMetricsF metrics(floatingLabelFont());
        // The gap starts 4 before the label and is 8 wider than its text, which leaves 4 of space
        // on each side.
        const QRectF gap(box.left() + labelInset - 4, box.top() - 3, metrics.horizontalAdvance(m_label) + 8,
                         6);
        QPainterPath gapPath;
        gapPath.addRect(gap);
        outline = outline.subtracted(gapPath);
        painter.save();
        // The clip removes the gap rectangle, 6 high and centred on the top line, so the border
        // stroke is broken where the label is drawn.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(gap.toAlignedRect())));
    }
    painter.setPen(QPen(border.color, borderWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, border.radius, border.radius);
    if (floats)
        painter.restore();

    if (!m_icon.isNull()) {
        const QRect iconRect(qRound(box.left()) + sidePadding, qRound(box.center().y()) - iconSize / 2,
                             iconSize, iconSize);
        m_icon.paint(&painter, iconRect);
    }

    // The label: on the border when floating, inside the field otherwise.
    const QColor labelColor = m_edit->hasFocus() ? AppColors::navy : AppColors::lightText;
    painter.setPen(labelColor);
    if (floats) {
        painter.setFont(floatingLabelFont());
        const QFontMetricsF metrics(painter.font());
        // Placing the baseline half the ascent below the line, less 1, puts the label's glyphs
        // roughly across the top stroke.
        painter.drawText(QPointF(box.left() + labelInset, box.top() + metrics.ascent() / 2 - 1), m_label);
    } else {
        painter.setFont(AppStyles::bodyText().merged({std::nullopt, 600, std::nullopt}).font());
        const QRect editRect = m_edit->geometry();
        // The resting label starts where the edit's text starts and is centred vertically in the
        // whole box.
        painter.drawText(QRectF(editRect.left(), box.top(), box.right() - editRect.left(), box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The hint shows only under a floating label, never over the resting one.
        m_edit->setPlaceholderText(event->type() == QEvent::FocusIn ? m_hint : QString());
        update();
    }
    // Returning the base result leaves the focus event to the edit itself.
    return QWidget::eventFilter(watched, event);
}
