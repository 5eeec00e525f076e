/*
 * Paints a combo box itself instead of through the platform style: a rounded outline, a tinted
 * chevron at the right edge and the current entry or the placeholder. The size hints pin the
 * height to boxHeight. The popup list and the selection logic stay those of QComboBox; only the
 * closed box's look and size are replaced.
 */
#include "app_dropdown.h"

#include "app_icons.h"
#include "app_styles.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int textInset = 12;
constexpr int chevronSize = 20;
constexpr int chevronInset = 8;
} // namespace

// The popup list gets the same font, so entries read alike open and closed. The fixed vertical
// policy keeps layouts from stretching the box past boxHeight.
AppDropdown::AppDropdown(QWidget* parent) : QComboBox(parent) {
    setFont(AppStyles::bodyText().font());
    view()->setFont(font());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

AppDropdown::AppDropdown(const QStringList& entries, QWidget* parent) : AppDropdown(parent) {
    addItems(entries);
}

QSize AppDropdown::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    // Never narrower than the text inset plus the chevron and its insets: 12 + 20 + 2 × 8 = 48.
    size.setWidth(std::max(size.width(), textInset + chevronSize + 2 * chevronInset));
    size.setHeight(boxHeight);
    return size;
}

QSize AppDropdown::minimumSizeHint() const {
    QSize size = QComboBox::minimumSizeHint();
    size.setHeight(boxHeight);
    return size;
}

void AppDropdown::paintEvent(QPaintEvent*) {
    // Drawn here rather than by the style: the platform styles add frames and
    // arrow boxes of their own that the shared box must not show.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BorderStyle& border = AppStyles::dropdownBoxDecoration();
    const qreal lineWidth = hasFocus() ? 2.0 : border.width;
    // The frame is pulled in by half the pen width so that the stroke, centred on the path, stays
    // inside the widget. With focus the pen is 2.0, which gives an inset of 1.0 per side.
    const QRectF frame =
        QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.setPen(QPen(isEnabled() ? border.color : AppColors::grey, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, border.radius, border.radius);

    const QRect chevron(width() - chevronInset - chevronSize, (height() - chevronSize) / 2, chevronSize,
                        chevronSize);
    painter.drawPixmap(chevron, AppIcons::pixmap(QStringLiteral("expand_more"),
                                                 isEnabled() ? AppColors::navy : AppColors::grey, chevronSize,
                                                 devicePixelRatioF()));

    const bool empty = currentIndex() < 0;
    const QString text = empty ? placeholderText() : currentText();
    QColor color = AppStyles::bodyText().colorOr(AppColors::darkText);
    if (empty)
        color = AppColors::lightText;
    // Disabled grey is checked last, so it wins over the placeholder colour.
    if (!isEnabled())
        color = AppColors::grey;
    // The text stops half a chevron inset before the icon. At width 200 the chevron starts at 172,
    // so the text runs from 12 to 168, is 156 wide and is elided beyond that.
    const QRect textRect(textInset, 0, chevron.left() - chevronInset / 2 - textInset, height());
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}
