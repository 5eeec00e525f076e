#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// Names the application, loads the assets, points every QSettings at a fresh
// temporary folder and files keychain entries under a name of this program's
// own, so that no test touches the user's settings or another test's tokens.
// Call once per test executable (initTestCase).
void initApplication();

// A settings store of its own for one test: empty when made, removed afterwards.
class IsolatedSettings {
public:
    IsolatedSettings();
    ~IsolatedSettings();
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Collects the console lines written while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    const QStringList& lines() const { return *m_lines; }
    bool contains(const QString& text) const;
    void clear() { m_lines->clear(); }

private:
    std::shared_ptr<QStringList> m_lines = std::make_shared<QStringList>();
};

// The directory of the test sources (tests/), for fixtures that are files.
QString testSourceDir();

} // namespace TestSupport
