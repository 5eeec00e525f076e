/*
 * Restores the main window's stored size and maximised flag at launch, then writes them back to
 * the settings store as they change. initialize reads the settings, sizes and shows the window,
 * and installs this object as the window's event filter. eventFilter turns resize and state-change
 * events into the onWindow handlers, which store the values. m_listening keeps the filter quiet
 * until the launch's own show has passed.
 */
#include "window_service.h"

#include "services/settings_store.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindowStateChangeEvent>

WindowService& WindowService::instance() {
    static WindowService service;
    return service;
}

void WindowService::initialize(QWidget* window) {
    // A second call with another window detaches the filter from the first one, so only one window
    // is watched.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_listening = false;

    const std::optional<double> width = SettingsStore::number(widthKey);
    const std::optional<double> height = SettingsStore::number(heightKey);
    const bool maximized = SettingsStore::flag(maximizedKey).value_or(false);
    // Both dimensions must be stored or the default 1280 x 800 is used; a stored 1000.6 becomes
    // 1001. Only the width decides the centring below.
    const QSize size = width && height ? QSize(qRound(*width), qRound(*height)) : defaultSize;

    window->setWindowState(Qt::WindowNoState);
    window->setMinimumSize(minimumSize);
    window->resize(size);
    if (!width) {
        // Centre on the screen that holds the pointer.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            window->move(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry())
                    .topLeft());
    }
    window->installEventFilter(this);
    if (maximized)
        window->showMaximized();
    else
        window->show();
    // Showing delivers the size set above as a resize: that is no resize of the
    // user's, and storing it would make every later launch count as "stored".
    m_listening = true;
    window->raise();
    window->activateWindow();
}

void WindowService::storeSize() {
    SettingsStore::setValue(widthKey, static_cast<double>(m_window->width()));
    SettingsStore::setValue(heightKey, static_cast<double>(m_window->height()));
}

void WindowService::onWindowResized() {
    if (!m_window)
        return;
    const bool maximized = m_window->isMaximized();
    // The flag is written on every real resize; while maximised the stored size is left alone, so
    // the next launch still has the normal size.
    SettingsStore::setValue(maximizedKey, maximized);
    if (!maximized)
        storeSize();
}

void WindowService::onWindowMaximize() {
    SettingsStore::setValue(maximizedKey, true);
}

void WindowService::onWindowUnmaximize() {
    SettingsStore::setValue(maximizedKey, false);
    // m_window is a QPointer and becomes null once the window is destroyed; the flag is still
    // stored then.
    if (m_window)
        storeSize();
}

bool WindowService::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || !m_listening)
        return false;
    switch (event->type()) {
    case QEvent::Resize: {
        // The platform may confirm a size the window already has.
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size() != resize->oldSize())
            onWindowResized();
        break;
    }
    case QEvent::Move:
        onWindowMoved();
        break;
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The old state comes from the event and the new one from the window; a change that leaves
        // the maximised bit as it was reaches no handler.
        const bool was = change->oldState() & Qt::WindowMaximized;
        const bool is = m_window->windowState() & Qt::WindowMaximized;
        if (is && !was)
            onWindowMaximize();
        else if (was && !is)
            onWindowUnmaximize();
        break;
    }
    default:
        break;
    }
    // Always false: the window still receives every event this filter sees.
    return false;
}
