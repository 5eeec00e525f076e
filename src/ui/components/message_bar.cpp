/*
 * Shows one plain-text bar across the bottom of a top-level window, and finds it again by its
 * object name among the window's direct children. show() first closes any bar already in that
 * window. It then builds a new bar parented to the window, sizes it to the bottom 48 pixels and
 * starts a single-shot timer whose timeout closes it. Because the bar is created with
 * WA_DeleteOnClose, closing it deletes it. An event filter on the window re-places the bar on
 * every resize, so it keeps spanning the full width.
 */
#include "message_bar.h"

#include "app_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
// current() and dismiss() search for this object name, and every bar made here carries it.
const char* const barObjectName = "tavrelMessageBar";
constexpr int barHeight = 48;
} // namespace

MessageBar::MessageBar(QWidget* window)
    : QWidget(window), m_label(new QLabel(this)), m_timer(new QTimer(this)) {
    setObjectName(QString::fromLatin1(barObjectName));
    // A close from the timer or from dismiss() also deletes the bar, so closed bars do not collect
    // in the window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    m_label->setTextFormat(Qt::PlainText); // messages may carry the shop's text
    m_label->setFont(AppStyles::bodyText().font());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_timer->setSingleShot(true);
    // The timer is a child of the bar and is destroyed with it, so a late timeout cannot reach a
    // deleted bar.
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    // Without this filter, place() would run only once and the bar would keep its old width after
    // a resize.
    window->installEventFilter(this);
}

MessageBar* MessageBar::current(QWidget* context) {
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    // A closed bar stays a hidden child until its deferred deletion, so the isHidden() check skips
    // it.
    for (MessageBar* bar :
         window->findChildren<MessageBar*>(QString::fromLatin1(barObjectName), Qt::FindDirectChildrenOnly))
        if (!bar->isHidden())
            return bar;
    return nullptr;
}

void MessageBar::dismiss(QWidget* context) {
    if (!context)
        return;
    for (MessageBar* bar : context->window()->findChildren<MessageBar*>(QString::fromLatin1(barObjectName),
                                                                        Qt::FindDirectChildrenOnly))
        bar->close();
}

MessageBar* MessageBar::show(QWidget* context, const QString& text, int durationMs) {
    if (!context)
        return nullptr;
    // The new text replaces the old one instead of stacking a second bar on top of it.
    dismiss(context);
    auto* bar = new MessageBar(context->window());
    bar->m_label->setText(text);
    // The geometry is set before showing, so the bar first appears in place.
    bar->place();
    // QWidget::show is named explicitly because the static show(context, text, duration) hides the
    // inherited one.
    bar->QWidget::show();
    bar->raise();
    // With the default 4000 ms the bar closes four seconds after it appears.
    bar->m_timer->start(durationMs);
    return bar;
}

QString MessageBar::text() const {
    return m_label->text();
}

void MessageBar::place() {
    const QWidget* window = parentWidget();
    // For example, an 800×600 window gives the bar the rectangle (0, 552, 800, 48).
    setGeometry(0, window->height() - barHeight, window->width(), barHeight);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x32, 0x32, 0x32));
}
