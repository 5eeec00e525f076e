/*
 * Shows a centred spinner, reads the application's version on the first pass of the event loop,
 * and after startPause runs StartupCheck with that version and the locale's language. The outcome
 * picks the next route, shows a notice over the document list, or opens an update dialog; on a
 * forced update the screen stays where it is. Each coroutine holds a QPointer so that a screen
 * destroyed during an await is not used afterwards.
 */
#include "splash_screen.h"

#include "components/app_dialog.h"
#include "components/message_bar.h"
#include "components/progress_spinner.h"
#include "components/url_launcher.h"
#include "navigation/navigator.h"
#include "services/service_config.h"
#include "services/startup_check.h"
#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"
#include "utils/locale_utils.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new ProgressSpinner(40, 4), 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Both start with the screen; neither waits for the other. The check begins
    // after the pause, and never for a screen that is gone by then.
    QTimer::singleShot(0, this, &SplashScreen::_loadVersion);
    // Precise: a coarse timer may end a 2 s pause up to 100 ms early.
    QTimer::singleShot(startPause, Qt::PreciseTimer, this, [this] { _checkToken(); });
}

void SplashScreen::_loadVersion() {
    _version = AppInfo::version();
}

void SplashScreen::replaceWith(const QString& route) {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushReplacementNamed(route);
}

QCoro::Task<> SplashScreen::_checkToken() {
    QPointer<SplashScreen> self(this);
    StartupCheck check;
    // Read once, when the check starts, and passed by value to the check.
    const QString version = _version;
    const QString language = canonicalLanguageCode(locale());
    // The check lives in the coroutine's frame, so it is still there for keepRenewedToken after
    // the dialog.
    StartupCheck::Outcome outcome = co_await check.run(version, language);
    if (!self)
        co_return;
    switch (outcome) {
    case StartupCheck::Outcome::SignIn:
        replaceWith(QStringLiteral("/login"));
        break;
    case StartupCheck::Outcome::DocumentList:
        replaceWith(QStringLiteral("/documentList"));
        break;
    case StartupCheck::Outcome::Unreachable: {
        // The window is read while this screen is still shown in it, so the message bar goes over
        // whichever screen replaces it.
        QWidget* window = this->window();
        replaceWith(QStringLiteral("/documentList"));
        MessageBar::show(window, unreachableMessage);
        break;
    }
    case StartupCheck::Outcome::UpdateRequired:
        // The screen never moves on: the application stays here until it is closed.
        _showUpdateDialog(this, QStringLiteral("Update Required"),
                          QStringLiteral("This version is no longer supported. Please download the new "
                                         "version to continue."),
                          true);
        break;
    case StartupCheck::Outcome::UpdateAvailable:
        // Either button closes the dialog; only after it closes is the token renewed.
        co_await _showUpdateDialog(this, QStringLiteral("Update Available"),
                                   QStringLiteral("A new version is available. Would you like to download "
                                                  "it now?"),
                                   false);
        outcome = co_await check.keepRenewedToken();
        // Checked again: the screen may have gone during the dialog or the renewal; SignIn goes to
        // login, any other outcome to the document list.
        if (self)
            replaceWith(outcome == StartupCheck::Outcome::SignIn ? QStringLiteral("/login")
                                                                 : QStringLiteral("/documentList"));
        break;
    }
}

QCoro::Task<> SplashScreen::_showUpdateDialog(QWidget* context, QString title, QString message, bool force) {
    QList<AppDialog::Action> actions;
    // A forced dialog gets no Later, so Download Now is its only action.
    if (!force)
        actions.append({QStringLiteral("Later"), {}});
    actions.append({QStringLiteral("Download Now"),
                    [] {
                        const QString address = ServiceConfig::websiteOrigin() + downloadPath;
                        // An address the launcher cannot open is skipped without a message.
                        if (!UrlLauncher::canLaunch(address))
                            return;
                        try {
                            UrlLauncher::launch(address);
                        } catch (const AppError& error) {
                            Diagnostics::write(error.message());
                        }
                    },
                    false});
    AppDialog* dialog = AppDialog::open(context, title, message, std::move(actions), !force);
    // A forced dialog never closes: nothing to wait for.
    if (!force)
        co_await qCoro(dialog, &AppDialog::closed);
}
