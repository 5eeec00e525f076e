#pragma once

#include <QWidget>

class QLabel;

// The strip at the bottom of the sign-in, list and viewer screens: the notice,
// the help link (a Tab stop: Enter or Space opens it) and the version; a double
// click on the version shows this installation's identifier.
class AppFooter : public QWidget {
    Q_OBJECT
public:
    explicit AppFooter(QWidget* parent = nullptr);

    static inline const QString copyrightNotice =
        QStringLiteral("© 2026 Tavrel Velquist. All rights reserved.");
    static inline const QString supportPath = QStringLiteral("/velquist-support");

    QString _version;
    QString _deviceId;
    bool _isHovering = false;

    void _loadVersion();
    void _loadDeviceId();
    void _showDeviceIdDialog();
    // Opens the support page in the browser; throws AppError when it cannot.
    void _goToFAQ();

    QLabel* helpLink() const { return m_help; }
    QLabel* versionLabel() const { return m_versionLabel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the help page; a failure is written to the console.
    void openHelp();
    void redraw();

    QLabel* m_notice;
    QLabel* m_help;
    QLabel* m_versionLabel;
};
