#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// The transient message at the bottom of the window. A new message replaces the
// one shown; each stays for its duration (4 seconds unless told otherwise), or
// until the screen that showed it is left (the navigator dismisses it).
class MessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultDurationMs = 4000;

    // Shows the text at the bottom of the window that holds the context widget.
    static MessageBar* show(QWidget* context, const QString& text, int durationMs = defaultDurationMs);
    // The bar shown now in the window of the context widget, if any.
    static MessageBar* current(QWidget* context);
    // Closes the bar shown in the window of the context widget, if any.
    static void dismiss(QWidget* context);

    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();

    QLabel* m_label;
    QTimer* m_timer;
};
