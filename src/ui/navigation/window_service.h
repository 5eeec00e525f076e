#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// Gives the main window its size at launch and remembers its size and whether
// it was maximised (never its position). One shared instance for the process.
class WindowService : public QObject {
    Q_OBJECT
public:
    static WindowService& instance();

    static inline const QString widthKey = QStringLiteral("window_width");
    static inline const QString heightKey = QStringLiteral("window_height");
    static inline const QString maximizedKey = QStringLiteral("window_is_maximized");
    static constexpr QSize defaultSize{1280, 800};
    static constexpr QSize minimumSize{800, 600};

    // Sizes, centres (when no width is stored) and shows the window, maximised
    // when it was; from then on the window's events are stored. Showing itself
    // stores nothing.
    void initialize(QWidget* window);

    void onWindowResized();
    void onWindowMaximize();
    void onWindowUnmaximize();
    void onWindowMoved() {}

    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowService() = default;
    void storeSize();

    QPointer<QWidget> m_window;
    bool m_listening = false; // set once the window is shown
};
