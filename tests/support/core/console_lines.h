#pragma once

#include <QMutex>
#include <QStringList>

#include <memory>

namespace TestSupport {

// Collects the console lines written while it lives, also those that PDF work
// on worker threads writes, so it may be read while such work runs.
class ConsoleLines {
public:
    ConsoleLines();
    ~ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    // The lines that contain the text.
    QStringList matching(const QString& text) const { return lines().filter(text); }

private:
    struct Shared {
        QMutex mutex;
        QStringList lines;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace TestSupport
