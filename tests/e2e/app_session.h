#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// The real application executable in the X display of this process (Xvfb),
// driven from outside as a customer would: keys and clicks through xdotool,
// the console lines it writes, and pictures of the screen.
class AppSession {
public:
    AppSession(QString executable, QProcessEnvironment environment, QStringList arguments = {});
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Starts the application and waits for its window to be mapped.
    bool start();
    // After start(): waits until the window has painted over the screen as it
    // was before the start (a mapped window shows nothing until it paints).
    QImage waitForFirstPaint(std::chrono::milliseconds timeout) const;
    // The windows on screen: the application's main window and any open pop-up.
    static int visibleWindows();
    static bool waitForVisibleWindows(int count, std::chrono::milliseconds timeout);
    // Stops the application and waits for the exit.
    bool quit();

    // Every console line so far, colours removed.
    QStringList lines();
    // Waits until a line containing the text has been written after the mark.
    bool waitForLine(const QString& text, std::chrono::milliseconds timeout, qsizetype fromLine = 0);

    void click(QPoint at) const;
    // Moves the pointer to a corner where nothing reacts to it, so no hover look stays in a picture.
    void movePointerAway() const;
    void type(const QString& text) const;
    void key(const QString& keys) const;

    // The whole screen.
    static QImage grab();
    // Waits until the screen stops changing (a blinking text cursor aside).
    static QImage waitForStillScreen(std::chrono::milliseconds timeout);
    // Waits until the screen shows what `shows` looks for; returns that picture,
    // or a null one when the time is up.
    static QImage waitForScreen(const std::function<bool(const QImage&)>& shows,
                                std::chrono::milliseconds timeout);
    // The share of pixels that differ between two pictures of the same size (1 when the sizes differ).
    static double difference(const QImage& a, const QImage& b);
    // After the splash (its first paint, null when there was none), which stays about two
    // seconds: the still sign-in screen. The screen changes more than the splash's spinner
    // does, then stands still. Null when it never gets there.
    static QImage signInScreenAfter(const QImage& splash);
    // Opens a drop-down list at `box`: it shows in a window of its own.
    bool openList(QPoint box) const;

private:
    static void xdotool(const QStringList& arguments);

    QString m_executable;
    QProcessEnvironment m_environment;
    QStringList m_arguments;
    QProcess m_process;
    QImage m_screenBeforeStart;
    QStringList m_lines;
    QByteArray m_pending;
};
