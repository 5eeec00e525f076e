/*
 * Runs the application as a child process in the test's own X display and drives it from outside:
 * xdotool moves the pointer, clicks, types and counts windows, the merged console output is split
 * into colour-free lines, and screen grabs are compared pixel by pixel. start() comes first: it
 * clears earlier output and grabs the screen before launch, the picture waitForFirstPaint compares
 * against. The wait helpers poll with short sleeps until a deadline and give false or a null
 * picture when it passes.
 */
#include "app_session.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

constexpr auto windowTitle = "Tavrel Velquist";

} // namespace

AppSession::AppSession(QString executable, QProcessEnvironment environment, QStringList arguments)
    : m_executable(std::move(executable)), m_environment(std::move(environment)),
      m_arguments(std::move(arguments)) {
    // Merged channels let readAll() in lines() see standard error as well as standard output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

AppSession::~AppSession() {
    // A process still running when the session ends is killed, with up to 5 s to exit, so it does
    // not outlive the test.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool AppSession::start() {
    m_lines.clear();
    m_pending.clear();
    // Taken before the launch: the baseline that waitForFirstPaint measures the first paint
    // against.
    m_screenBeforeStart = grab();
    m_process.setProcessEnvironment(m_environment);
    m_process.start(m_executable, m_arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // --sync waits until a visible window with the title exists.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QString::fromLatin1(windowTitle)});
    // False when xdotool takes more than 30 s or exits non-zero because no such window appeared.
    return search.waitForFinished(30000) && search.exitCode() == 0;
}

QImage AppSession::waitForFirstPaint(std::chrono::milliseconds timeout) const {
    // The window covers the whole screen: painted, most of the screen changed.
    return waitForScreen([this](const QImage& now) { return difference(m_screenBeforeStart, now) > 0.5; },
                         timeout);
}

int AppSession::visibleWindows() {
    QProcess search;
    // The display is this test's own: every window shown on it is the
    // application's (the process started may be a script that starts it).
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--maxdepth"),
                  QStringLiteral("1"), QStringLiteral("--name"), QString()});
    // -1 when xdotool does not finish, a value no real window count can match.
    if (!search.waitForFinished(10000))
        return -1;
    // xdotool prints one window id per line, so the non-empty lines are the window count.
    return static_cast<int>(
        QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size());
}

bool AppSession::waitForVisibleWindows(int count, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (visibleWindows() != count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

QImage AppSession::signInScreenAfter(const QImage& splash) {
    using namespace std::chrono_literals;
    // More than 2% of the pixels must change, more than the splash's spinner alone changes.
    const auto leftSplash = [&](const QImage& now) { return difference(splash, now) > 0.02; };
    if (splash.isNull() || waitForScreen(leftSplash, 15s).isNull())
        return {};
    return waitForStillScreen(15s);
}

bool AppSession::openList(QPoint box) const {
    using namespace std::chrono_literals;
    const int windows = visibleWindows();
    click(box);
    // A count of 0 or -1 before the click means no main window was seen, so the list cannot be
    // confirmed.
    return windows > 0 && waitForVisibleWindows(windows + 1, 5s);
}

bool AppSession::quit() {
    // Without a window manager there is nobody to ask the window to close: stop the process.
    m_process.terminate();
    // False when the process needed more than 20 s and had to be killed.
    const bool stopped = m_process.waitForFinished(20000);
    if (!stopped) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Reads what the process wrote before it ended, so lines() still returns it afterwards.
    lines();
    return stopped;
}

QStringList AppSession::lines() {
    // A trailing line without its newline stays in m_pending until the rest arrives.
    m_pending += m_process.readAll();
    static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*m"));
    qsizetype end;
    // For example, pending "ab\ncd" yields the line "ab" and leaves "cd" pending.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(end)).remove(colour);
        m_pending.remove(0, end + 1);
    }
    return m_lines;
}

// fromLine is an index into lines(), usually its size taken just before an action, so older lines
// cannot satisfy the wait.
bool AppSession::waitForLine(const QString& text, std::chrono::milliseconds timeout, qsizetype fromLine) {
    QDeadlineTimer deadline(timeout);
    while (true) {
        const QStringList all = lines();
        for (qsizetype i = fromLine; i < all.size(); ++i)
            if (all[i].contains(text))
                return true;
        // Once the process has exited no more output can come, so waiting longer is pointless.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Blocks up to 100 ms for new output instead of spinning.
        m_process.waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
}

void AppSession::click(QPoint at) const {
    // --sync returns once the pointer is there; the server delivers the motion
    // to the window before the press that follows.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
             QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void AppSession::movePointerAway() const {
    xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("799")});
}

void AppSession::type(const QString& text) const {
    // Keys go 15 ms apart; the "--" keeps text starting with a dash from being read as an option.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"),
             text});
}

void AppSession::key(const QString& keys) const {
    xdotool({QStringLiteral("key"), keys});
}

void AppSession::xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // The output and exit code are not checked: a failed action shows only in what the screen or
    // console shows later.
    process.waitForFinished(10000);
}

QImage AppSession::grab() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 is the whole screen; RGB32 gives four bytes a pixel, which difference() reads as
    // QRgb.
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

double AppSession::difference(const QImage& a, const QImage& b) {
    // A null or differently sized picture counts as wholly different, so a missing baseline always
    // reads as changed.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            differing += (lineA[x] & 0xffffff) != (lineB[x] & 0xffffff);
    }
    // On the 1280x800 screen 1,024,000 pixels: 512,001 differing gives just over 0.5.
    return double(differing) / (qint64(a.width()) * a.height());
}

QImage AppSession::waitForScreen(const std::function<bool(const QImage&)>& shows,
                                 std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (true) {
        QImage now = grab();
        if (shows(now))
            return now;
        if (deadline.hasExpired())
            return {};
        QTest::qWait(50);
    }
}

QImage AppSession::waitForStillScreen(std::chrono::milliseconds timeout) {
    // A text cursor is a few hundred pixels of a million: anything below one
    // in ten thousand counts as still.
    constexpr double still = 1e-4;
    QDeadlineTimer deadline(timeout);
    QImage previous = grab();
    int stillFor = 0;
    while (!deadline.hasExpired()) {
        // Stillness is seen over time: four pictures a quarter second apart.
        QTest::qWait(250);
        QImage now = grab();
        // Any change resets the count, so four still pairs in a row mean at least a second without
        // change.
        stillFor = difference(previous, now) < still ? stillFor + 1 : 0;
        previous = now;
        if (stillFor >= 4)
            break;
    }
    // On timeout the latest grab is still returned, not a null picture.
    return previous;
}
