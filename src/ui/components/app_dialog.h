#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

// The shared modal dialog: a card with a title, a text and buttons, over a dim
// layer that covers the whole window and takes every click beneath it.
class AppDialog : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onPressed; // may be empty
        bool closesDialog = true;
    };

    // Opens the dialog in the window of the context widget. With
    // barrierDismissible, a click outside the card or Escape closes it.
    static AppDialog* open(QWidget* context, const QString& title, const QString& content,
                           QList<Action> actions, bool barrierDismissible = true);
    // The dialogs open in the context widget's window, topmost last.
    static QList<AppDialog*> openDialogs(QWidget* context);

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

private:
    AppDialog(QWidget* window, const QString& title, const QString& content, QList<Action> actions,
              bool barrierDismissible);

    QString m_title;
    QString m_content;
    bool m_barrierDismissible;
    QWidget* m_card;
    QList<QPushButton*> m_buttons;
    bool m_closedSent = false;
};
