#include "app_dialog.h"

#include "app_styles.h"
#include "app_text.h"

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
}

AppDialog::AppDialog(QWidget* window, const QString& title, const QString& content, QList<Action> actions,
                     bool barrierDismissible)
    : QWidget(window), m_title(title), m_content(content), m_barrierDismissible(barrierDismissible),
      m_card(new QWidget(this)) {
    setObjectName(QString::fromLatin1(dialogObjectName));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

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

    window->installEventFilter(this);
    setGeometry(window->rect());
    m_card->setFixedWidth(std::min(480, std::max(280, window->width() - 48)));
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

AppDialog* AppDialog::open(QWidget* context, const QString& title, const QString& content,
                           QList<Action> actions, bool barrierDismissible) {
    auto* dialog = new AppDialog(context->window(), title, content, std::move(actions), barrierDismissible);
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

void AppDialog::closeEvent(QCloseEvent* event) {
    if (!std::exchange(m_closedSent, true))
        Q_EMIT closed();
    QWidget::closeEvent(event);
}

AppDialog::~AppDialog() {
    // Whoever waits for the dialog must not wait for ever when its window goes away.
    if (!std::exchange(m_closedSent, true))
        Q_EMIT closed();
}
