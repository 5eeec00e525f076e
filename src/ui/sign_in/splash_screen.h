#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

// The start screen: a spinner while it decides where the user goes (sign-in,
// or the document list after renewing the stored token and checking the version).
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    static inline const QString downloadPath = QStringLiteral("/velquist-download/");
    static inline const QString unreachableMessage =
        QStringLiteral("The service could not be reached. Showing your documents with the saved sign-in.");
    // The pause between the screen's start and the check; tests shorten it.
    static inline std::chrono::milliseconds startPause{2000};

    QString _version;

    void _loadVersion();
    // Shows where StartupCheck sends the user: the next screen, the update dialog,
    // or the message that the service could not be reached.
    QCoro::Task<> _checkToken();
    // Completes when the dialog is closed; a forced one never closes, so it
    // returns as soon as it is shown.
    QCoro::Task<> _showUpdateDialog(QWidget* context, QString title, QString message, bool force);

private:
    void replaceWith(const QString& route);
};
