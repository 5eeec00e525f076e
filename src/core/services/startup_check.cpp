/*
 * Decides where launch leads. With no stored token it goes to sign-in. Otherwise it renews the
 * access token through ApiService, judges the running version against the versions in the answer,
 * and then stores the renewed token or clears the tokens. run keeps the decoded answer in
 * m_answer, so that after UpdateAvailable the screen can call keepRenewedToken later, and that
 * call empties m_answer. Each failure is written to Diagnostics and turned into an outcome instead
 * of escaping.
 */
#include "startup_check.h"

#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/version_gate.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"
#include "utils/json_text.h"

#include <utility>

namespace {

// Gives an AppError's display text, with the "Exception: " prefix on the application's own
// messages, and the UTF-8 what() text for any other standard exception.
QString textOf(const std::exception& error) {
    const auto* appError = dynamic_cast<const AppError*>(&error);
    return appError ? appError->displayText() : QString::fromUtf8(error.what());
}

} // namespace

QCoro::Task<StartupCheck::Outcome> StartupCheck::run(QString appVersion, QString language) {
    try {
        const std::optional<QString> token = co_await CredentialStore::read(CredentialStore::tokenKey);
        // A missing entry and an empty stored value both mean never signed in, and no request is
        // sent.
        if (!token || token->isEmpty())
            co_return Outcome::SignIn;
        const ApiService::RenewalValues values = co_await ApiService::_renewalValues();
        // Renewal needs both the refresh token and the device identifier; when either is absent
        // the check goes on without contacting the server.
        if (!values.refreshToken || !values.deviceId)
            co_return Outcome::DocumentList; // the stored access token is used unchanged
        Diagnostics::write(QStringLiteral("Refreshing token with deviceId: ") + *values.deviceId);

        // Set inside the inner try but acted on after it, so a failure while clearing tokens is
        // caught by the outer handler (SignIn) rather than the inner one (Unreachable).
        bool refused = false;
        try {
            const ApiResponse answer = co_await ApiService::_sendRenewal(appVersion, *values.deviceId,
                                                                         language, *values.refreshToken);
            Diagnostics::write(QStringLiteral("Refresh token response status: ") +
                               QString::number(answer.statusCode));
            // Only 200 counts as a renewal, so 401 or 500 is refused. A body that is not a JSON
            // object throws from decodeObject and ends in the catch below as Unreachable.
            if (answer.statusCode == 200)
                m_answer = JsonText::decodeObject(answer.body);
            else
                refused = true;
        } catch (const std::exception& error) {
            // No usable answer: the customer goes on with the stored sign-in.
            Diagnostics::write(QStringLiteral("Token refresh failed: ") + textOf(error));
            co_return Outcome::Unreachable;
        }
        if (refused) {
            co_await ApiService::_clearTokens();
            co_return Outcome::SignIn;
        }

        // A missing or null member reads as empty, which judgeVersion treats as no limit.
        const QString latest = JsonText::stringOr(m_answer, "latest_app_version");
        const QString minimum = JsonText::stringOr(m_answer, "minimum_app_version_allowed");
        switch (judgeVersion(appVersion, latest, minimum)) {
        case VersionVerdict::Blocked:
            m_answer = nlohmann::ordered_json(); // the renewed token is never stored
            co_return Outcome::UpdateRequired;
        // The answer stays in m_answer; keepRenewedToken stores its token once the user has dealt
        // with the offer.
        case VersionVerdict::UpdateAvailable:
            co_return Outcome::UpdateAvailable;
        case VersionVerdict::UpToDate:
            break;
        }
    } catch (const std::exception& error) {
        // A failure of the keychain: never stay on the spinner.
        Diagnostics::write(QStringLiteral("Start-up check failed: ") + textOf(error));
        co_return Outcome::SignIn;
    }
    // Up to date: the renewed token is stored at once, through the same path the screen uses after
    // an update offer.
    co_return co_await keepRenewedToken();
}

QCoro::Task<StartupCheck::Outcome> StartupCheck::keepRenewedToken() {
    // Moves the answer out and leaves m_answer empty, so a second call finds no access_token,
    // stores nothing and returns DocumentList.
    const nlohmann::ordered_json answer = std::exchange(m_answer, nlohmann::ordered_json());
    try {
        const auto accessToken = answer.find("access_token");
        // With no access_token member, or a null one, the stored token stays as it was.
        if (accessToken != answer.end() && !accessToken->is_null()) {
            // A member that is not a string is a malformed answer: it throws.
            const QString value = QString::fromStdString(accessToken->get<std::string>());
            co_await CredentialStore::write(CredentialStore::tokenKey, value);
        }
    } catch (const std::exception& error) {
        Diagnostics::write(QStringLiteral("Start-up check failed: ") + textOf(error));
        co_return Outcome::SignIn;
    }
    co_return Outcome::DocumentList;
}
