/*
 * Shows a centred spinner while it decides where the app starts, then replaces itself with the
 * login or document list route. The version is read on a zero-delay timer, and the token check
 * starts after startPause. That check reads the stored tokens and, when it can, refreshes the
 * sign-in with the server. The server's answer carries version limits that may raise an update
 * dialog before navigation. A QPointer is checked after the awaits because the screen can be
 * deleted while a coroutine is suspended.
 */
#include "splash_screen.h"

#include "components/app_dialog.h"
#include "components/message_bar.h"
#include "components/progress_spinner.h"
#include "components/url_launcher.h"
#include "navigation/navigator.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/service_config.h"
#include "services/settings_store.h"
#include "services/version_gate.h"
#include "utils/app_error.h"
#include "utils/app_info.h"
#include "utils/diagnostics.h"
#include "utils/json_text.h"
#include "utils/locale_utils.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <nlohmann/json.hpp>

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new ProgressSpinner(40, 4), 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Both start with the screen; neither waits for the other. The check begins
    // after the pause, and never for a screen that is gone by then.
    QTimer::singleShot(0, this, &SplashScreen::_loadVersion);
    QTimer::singleShot(startPause, this, [this] { _checkToken(); });
}

void SplashScreen::_loadVersion() {
    _version = AppInfo::version();
}

// When Navigator::of finds no navigator for this widget, nothing happens and the screen stays
// where it is.
void SplashScreen::replaceWith(const QString& route) {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushReplacementNamed(route);
}

QCoro::Task<> SplashScreen::_checkToken() {
    // The QPointer turns null once the widget is deleted, so each check of self tells whether this
    // may still be used after resuming.
    QPointer<SplashScreen> self(this);
    try {
        const std::optional<QString> token =
            co_await CredentialStore::read(QString::fromLatin1(CredentialStore::tokenKey));
        if (!self)
            co_return;
        // A missing or empty access token means there is no sign-in to keep.
        if (!token || token->isEmpty()) {
            replaceWith(QStringLiteral("/login"));
            co_return;
        }
        const std::optional<QString> refreshToken =
            co_await CredentialStore::read(QString::fromLatin1(CredentialStore::refreshTokenKey));
        const std::optional<QString> deviceId =
            SettingsStore::string(QString::fromLatin1(SettingsStore::deviceIdKey));
        if (!self)
            co_return;
        // An access token without a refresh token or device id cannot be refreshed, so it is used
        // as it is.
        if (!refreshToken || !deviceId) {
            replaceWith(QStringLiteral("/documentList"));
            co_return;
        }
        Diagnostics::write(QStringLiteral("Refreshing token with deviceId: ") + *deviceId);
        const QString language = canonicalLanguageCode(locale());
        // Copied into a local so the request arguments don't depend on the member once the
        // coroutine suspends.
        const QString version = _version;
        const QString operatingSystem = ApiService::_getOS();

        ApiResponse answer;
        nlohmann::ordered_json body;
        try {
            answer = co_await ApiService::refreshToken(version, *deviceId, language, operatingSystem,
                                                       *refreshToken);
            if (!self)
                co_return;
            Diagnostics::write(QStringLiteral("Refresh token response status: ") +
                               QString::number(answer.statusCode));
            // Only a 200 answer is decoded; any other status leaves body empty and ends in the
            // sign-out below. A decoding error that derives from std::exception lands in the catch
            // just below.
            if (answer.statusCode == 200) {
                body = JsonText::decodeObject(answer.body);
            }
        } catch (const std::exception& error) {
            // No usable answer: the customer goes on with the stored sign-in.
            if (!self)
                co_return;
            const auto* appError = dynamic_cast<const AppError*>(&error);
            Diagnostics::write(QStringLiteral("Token refresh failed: ") +
                               (appError ? appError->displayText() : QString::fromUtf8(error.what())));
            // Taken before the route change, so the message bar still has the window to attach to.
            QWidget* window = this->window();
            replaceWith(QStringLiteral("/documentList"));
            MessageBar::show(window, unreachableMessage);
            co_return;
        }

        // Any non-200 status, such as 401 or 500, removes both tokens even if the screen is gone;
        // only the navigation needs self.
        if (answer.statusCode != 200) {
            co_await CredentialStore::remove(QString::fromLatin1(CredentialStore::tokenKey));
            co_await CredentialStore::remove(QString::fromLatin1(CredentialStore::refreshTokenKey));
            if (self)
                replaceWith(QStringLiteral("/login"));
            co_return;
        }

        const QString latest = JsonText::stringOr(body, "latest_app_version");
        const QString minimum = JsonText::stringOr(body, "minimum_app_version_allowed");
        // Both server values are compared with the running version. judgeVersion decides which of
        // the three cases applies.
        switch (judgeVersion(version, latest, minimum)) {
        case VersionVerdict::Blocked:
            // The screen never moves on: the application stays here until it is closed.
            if (self)
                _showUpdateDialog(
                    this, QStringLiteral("Update Required"),
                    QStringLiteral("This version is no longer supported. Please download the new "
                                   "version to continue."),
                    true);
            co_return;
        case VersionVerdict::UpdateAvailable:
            if (self)
                co_await _showUpdateDialog(
                    this, QStringLiteral("Update Available"),
                    QStringLiteral("A new version is available. Would you like to download "
                                   "it now?"),
                    false);
            break;
        case VersionVerdict::UpToDate:
            break;
        }

        // A missing or null access_token keeps the stored token. A value that is not a string
        // makes get throw, which the outer catch turns into a move to login.
        const auto accessToken = body.find("access_token");
        if (accessToken != body.end() && !accessToken->is_null())
            co_await CredentialStore::write(QString::fromLatin1(CredentialStore::tokenKey),
                                            QString::fromStdString(accessToken->get<std::string>()));
        if (self)
            replaceWith(QStringLiteral("/documentList"));
    } catch (const std::exception& error) {
        // A failure of the keychain or a malformed member: never stay on the spinner.
        const auto* appError = dynamic_cast<const AppError*>(&error);
        Diagnostics::write(QStringLiteral("Start-up check failed: ") +
                           (appError ? appError->displayText() : QString::fromUtf8(error.what())));
        if (self)
            replaceWith(QStringLiteral("/login"));
    }
}

QCoro::Task<> SplashScreen::_showUpdateDialog(QWidget* context, QString title, QString message, bool force) {
    QList<AppDialog::Action> actions;
    // Without Later, a forced dialog offers only the download action, and the last argument to
    // AppDialog::open is false.
    if (!force)
        actions.append({QStringLiteral("Later"), {}});
    actions.append({QStringLiteral("Download Now"),
                    [] {
                        // The address is built when the button is pressed. If the launcher cannot
                        // open it, the press does nothing, and a launch error is only logged.
                        const QString address = ServiceConfig::websiteOrigin() + downloadPath;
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
