#include "test_environment.h"

#include "services/credential_store.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace TestSupport {

void initApplication() {
    AppInfo::setUpApplicationIdentity();
    AppInfo::initAssets();
    QStandardPaths::setTestModeEnabled(true);
    // INI everywhere: setPath is ignored for the native format on macOS.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    static QTemporaryDir fallback;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fallback.path());
    // Test programs run in parallel against one keyring: each files its tokens
    // under a service name of its own.
    CredentialStore::setServiceName(QStringLiteral("Tavrel Velquist test %1 %2")
                                        .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                        .arg(QCoreApplication::applicationPid()));
}

IsolatedSettings::IsolatedSettings() {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    QSettings().clear();
}

IsolatedSettings::~IsolatedSettings() {
    QSettings().clear();
}

DiagnosticCapture::DiagnosticCapture() {
    Diagnostics::setSink([lines = m_lines](const QString& line) { lines->append(line); });
}

DiagnosticCapture::~DiagnosticCapture() {
    Diagnostics::setSink({});
}

bool DiagnosticCapture::contains(const QString& text) const {
    for (const QString& line : *m_lines)
        if (line.contains(text))
            return true;
    return false;
}

QString testSourceDir() {
    return qEnvironmentVariable("TAVREL_TEST_SOURCE_DIR");
}

} // namespace TestSupport
