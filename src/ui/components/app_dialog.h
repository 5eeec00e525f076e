#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

// The shared modal dialog: a card with a title, a text and buttons, over a dim
// layer that covers the whole window and takes every click beneath it. It is
// modal for the keyboard as well: while it is the topmost dialog of its window
// the focus stays inside it (Tab cycles through its buttons), and no key press
// or shortcut reaches the widgets beneath. Title and text are plain text.
//
// A dialog belongs to the widget it was opened from: when that widget goes away
// (its screen leaves the navigator, or it is deleted), the dialog closes too.
class AppDialog : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onPressed; // may be empty
        bool closesDialog = true;
    };

    // Opens the dialog in the window of the context widget, which becomes its
    // opener. With barrierDismissible, a click outside the card or Escape closes it.
    static AppDialog* open(QWidget* context, const QString& title, const QString& content,
                           QList<Action> actions, bool barrierDismissible = true);
    // The dialogs open in the context widget's window, topmost last.
    static QList<AppDialog*> openDialogs(QWidget* context);
    // Closes every open dialog whose opener is the widget or lies inside it.
    static void closeDialogsOpenedWithin(const QWidget* widget);

    QWidget* opener() const { return m_opener; }

    QString title() const { return m_title; }
    QString content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    QList<QPushButton*> buttons() const { return m_buttons; }
    QPushButton* button(const QString& label) const;
    QWidget* card() const { return m_card; }

    ~AppDialog() override;

Q_SIGNALS:
    // Once, when the dialog closes or its window goes away.
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    AppDialog(QWidget* window, QWidget* opener, const QString& title, const QString& content,
              QList<Action> actions, bool barrierDismissible);

    QString m_title;
    QString m_content;
    bool m_barrierDismissible;
    QWidget* m_card;
    QList<QPushButton*> m_buttons;
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_focusBefore; // given the focus back when the dialog closes
    bool m_closedSent = false;
};
