#include "app_dialog.h"

#include "app_styles.h"
#include "app_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const dialogObjectName = "tavrelDialog";

// Every dialog that exists, open or closing.
QList<AppDialog*>& allDialogs() {
    static QList<AppDialog*> dialogs;
    return dialogs;
}

AppDialog* topmostIn(QWidget* window) {
    const QList<AppDialog*> open = AppDialog::openDialogs(window);
    return open.isEmpty() ? nullptr : open.last();
}

bool within(const QWidget* outer, const QWidget* widget) {
    return widget == outer || outer->isAncestorOf(widget);
}

// Keeps the keyboard inside the topmost dialog of each window: key presses
// meant for anything beneath it are dropped, no shortcut of the window fires,
// and focus that moves out of the dialog is taken back. Filters the whole
// application for as long as a dialog exists.
class KeyboardGuard : public QObject {
public:
    static void attach() {
        if (s_users++ == 0)
            s_guard = new KeyboardGuard;
    }
    static void detach() {
        if (--s_users == 0) {
            delete s_guard;
            s_guard = nullptr;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
            type != QEvent::InputMethod)
            return false;
        if (!watched->isWidgetType())
            return false; // the window handle passes keys on to a widget: judged there
        auto* widget = static_cast<QWidget*>(watched);
        AppDialog* dialog = topmostIn(widget->window());
        if (!dialog)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Claimed for the dialog: no shortcut of the screens beneath fires,
            // and the key arrives as a plain key press instead.
            event->accept();
            return true;
        }
        return !within(dialog, widget);
    }

private:
    KeyboardGuard() {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
            if (!now)
                return;
            AppDialog* dialog = topmostIn(now->window());
            if (!dialog || within(dialog, now))
                return;
            if (old && old->window() == now->window() && within(dialog, old))
                old->setFocus(Qt::OtherFocusReason);
            else
                dialog->setFocus(Qt::OtherFocusReason);
        });
    }

    static inline int s_users = 0;
    static inline KeyboardGuard* s_guard = nullptr;
};

} // namespace

AppDialog::AppDialog(QWidget* window, QWidget* opener, const QString& title, const QString& content,
                     QList<Action> actions, bool barrierDismissible)
    : QWidget(window), m_title(title), m_content(content), m_barrierDismissible(barrierDismissible),
      m_card(new QWidget(this)), m_opener(opener) {
    setObjectName(QString::fromLatin1(dialogObjectName));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    allDialogs().append(this);
    KeyboardGuard::attach();

    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#dialogCard { background: white; border-radius: 12px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_card->setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    if (!title.isEmpty())
        layout->addWidget(AppText::h3(title, m_card));
    auto* text = AppText::body(content, {}, m_card);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (Action& action : actions) {
        auto* button = new QPushButton(action.label, m_card);
        button->setFlat(true);
        button->setAutoDefault(true); // Enter presses the focused button
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(AppStyles::bodyText().merged({std::nullopt, 600, std::nullopt}).font());
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: #1D2A61; padding: 8px 12px; border: none; }"
                           "QPushButton:hover { background: rgba(29,42,97,20); border-radius: 4px; }"));
        connect(button, &QPushButton::clicked, this,
                [this, onPressed = std::move(action.onPressed), closes = action.closesDialog] {
                    if (onPressed)
                        onPressed();
                    if (closes)
                        close();
                });
        row->addWidget(button);
        m_buttons.append(button);
    }
    layout->addLayout(row);

    // The dialog goes with the widget that opened it. Not at once: the opener
    // may be half destroyed, and whoever waits for the dialog runs on close.
    if (opener != window)
        connect(opener, &QObject::destroyed, this,
                [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });

    window->installEventFilter(this);
    setGeometry(window->rect());
    m_card->setFixedWidth(std::min(480, std::max(280, window->width() - 48)));
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

AppDialog* AppDialog::open(QWidget* context, const QString& title, const QString& content,
                           QList<Action> actions, bool barrierDismissible) {
    QWidget* window = context->window();
    auto* dialog = new AppDialog(window, context, title, content, std::move(actions), barrierDismissible);
    dialog->m_focusBefore = window->focusWidget();
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    return dialog;
}

QList<AppDialog*> AppDialog::openDialogs(QWidget* context) {
    QList<AppDialog*> open;
    if (!context)
        return open;
    for (AppDialog* dialog : context->window()->findChildren<AppDialog*>(
             QString::fromLatin1(dialogObjectName), Qt::FindDirectChildrenOnly))
        if (!dialog->isHidden())
            open.append(dialog);
    return open;
}

void AppDialog::closeDialogsOpenedWithin(const QWidget* widget) {
    // Closing runs whoever waits for a dialog, and that may open another one.
    QList<QPointer<AppDialog>> dialogs;
    for (AppDialog* dialog : allDialogs())
        dialogs.append(dialog);
    for (const QPointer<AppDialog>& dialog : dialogs)
        if (dialog && !dialog->isHidden() && dialog->m_opener && within(widget, dialog->m_opener))
            dialog->close();
}

QPushButton* AppDialog::button(const QString& label) const {
    for (QPushButton* button : m_buttons)
        if (button->text() == label)
            return button;
    return nullptr;
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
    if (m_barrierDismissible && !m_card->geometry().contains(event->position().toPoint()))
        close();
    event->accept(); // the layer takes every click: nothing beneath is reached
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_barrierDismissible)
        close();
    event->accept();
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

bool AppDialog::focusNextPrevChild(bool next) {
    if (isHidden())
        return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the dialog's own controls only.
    QList<QWidget*> chain;
    for (QWidget* widget : m_card->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(this))
            chain.append(widget);
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(window()->focusWidget());
    const qsizetype count = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AppDialog::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Hidden before anyone waiting for the dialog runs, so that the focus can
    // go back to where it was and a dialog opened next is the topmost one.
    hide();
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    if (!std::exchange(m_closedSent, true))
        Q_EMIT closed();
}

AppDialog::~AppDialog() {
    allDialogs().removeAll(this);
    KeyboardGuard::detach();
    // Whoever waits for the dialog must not wait for ever when its window goes away.
    if (!std::exchange(m_closedSent, true))
        Q_EMIT closed();
}
