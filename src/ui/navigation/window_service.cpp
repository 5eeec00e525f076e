#include "window_service.h"

#include "services/settings_store.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

WindowService& WindowService::instance() {
    static WindowService service;
    return service;
}

void WindowService::initialize(QWidget* window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;

    const std::optional<double> width = SettingsStore::number(widthKey);
    const std::optional<double> height = SettingsStore::number(heightKey);
    const bool maximized = SettingsStore::flag(maximizedKey).value_or(false);
    const QSize size = width && height ? QSize(qRound(*width), qRound(*height)) : defaultSize;

    window->setWindowState(Qt::WindowNoState);
    window->setMinimumSize(minimumSize);
    window->resize(size);
    if (!width) {
        // Centre on the screen that holds the pointer.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // Listen only now, so that preparing the window stores nothing.
    window->installEventFilter(this);

    if (maximized)
        window->showMaximized();
    else
        window->show();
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
    SettingsStore::setValue(maximizedKey, maximized);
    if (!maximized)
        storeSize();
}

void WindowService::onWindowMaximize() {
    SettingsStore::setValue(maximizedKey, true);
}

void WindowService::onWindowUnmaximize() {
    SettingsStore::setValue(maximizedKey, false);
    if (m_window)
        storeSize();
}

bool WindowService::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        onWindowResized();
        break;
    case QEvent::Move:
        onWindowMoved();
        break;
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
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
    return false;
}
