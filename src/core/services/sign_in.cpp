/*
 * Signs the user in: it checks the e-mail's shape, keeps one device id in the settings, sends the
 * login, then stores the returned tokens in the credential store and the expiry in the settings.
 * signIn answers with a message for the screen on failure and nothing on success, catching errors
 * and turning them into that message.
 */
#include "sign_in.h"

#include "api_service.h"
#include "credential_store.h"
#include "settings_store.h"
#include "utils/app_error.h"
#include "utils/json_text.h"

#include <QRegularExpression>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace SignIn {

bool isValidEmail(const QString& text) {
    // [\w-\.] spelled out: ASCII letters, digits, underscore, hyphen, point.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Za-z0-9_.-]+@([A-Za-z0-9_-]+\.)+[A-Za-z0-9_-]{2,}\z)"));
    return pattern.match(text).hasMatch();
}

QString getOrCreateDeviceId() {
    const QString key = QString::fromLatin1(SettingsStore::deviceIdKey);
    // An empty stored id counts as none and is replaced.
    if (const std::optional<QString> stored = SettingsStore::string(key); stored && !stored->isEmpty())
        return *stored;
    // Lower case without braces, e.g. the 36-character form with hyphens.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    SettingsStore::setValue(key, created);
    return created;
}

// Emptiness is checked first, so an empty field gets its own message rather than the invalid one.
std::optional<QString> emailProblem(const QString& trimmedEmail) {
    if (trimmedEmail.isEmpty())
        return emptyEmailMessage;
    if (!isValidEmail(trimmedEmail))
        return invalidEmailMessage;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> signIn(QString email, QString password) {
    const QString deviceId = getOrCreateDeviceId();
    try {
        const ApiResponse answer = co_await ApiService::login(email, password, deviceId);
        // Any status other than 200, 201 included, counts as unexpected.
        if (answer.statusCode != 200)
            co_return unexpectedAnswerMessage;
        const nlohmann::ordered_json body = JsonText::decodeObject(answer.body);
        const auto token = body.find("access_token");
        if (token == body.end() || token->is_null())
            co_return missingTokenMessage;
        // get<std::string> throws on a token that is not a string: a failure.
        const QString accessToken = QString::fromStdString(token->get<std::string>());
        std::optional<QString> refreshToken;
        if (const auto refresh = body.find("refresh_token"); refresh != body.end() && !refresh->is_null())
            refreshToken = QString::fromStdString(refresh->get<std::string>());
        std::optional<long long> expiresIn;
        // Only an integer is kept; a fraction or text is ignored and any expiry stored earlier
        // stays.
        if (const auto expires = body.find("expires_in");
            expires != body.end() && expires->is_number_integer())
            expiresIn = expires->get<long long>();

        // The access token is written first; if that write throws, the refresh token and the
        // expiry are left as they were.
        co_await CredentialStore::write(QString::fromLatin1(CredentialStore::tokenKey), accessToken);
        // The refresh token always belongs to this sign-in: one left by an earlier
        // account would renew the session as that account at the next 401.
        if (refreshToken)
            co_await CredentialStore::write(QString::fromLatin1(CredentialStore::refreshTokenKey),
                                            *refreshToken);
        else
            co_await CredentialStore::remove(QString::fromLatin1(CredentialStore::refreshTokenKey));
        // Without expires_in, the expiry stored by an earlier sign-in is kept.
        if (expiresIn)
            SettingsStore::setValue(QString::fromLatin1(SettingsStore::expiresInKey), *expiresIn);
        co_return std::nullopt;
    } catch (const AppError& error) {
        co_return networkErrorPrefix + error.displayText();
    } catch (const std::exception& error) {
        co_return networkErrorPrefix + QString::fromUtf8(error.what());
    }
}

} // namespace SignIn
