#pragma once

// What the service tests share: a navigation key that counts sign-in requests, signing
// in to the sandbox like the sign-in screen does, and a watch over everything
// the process writes to the console.

#include "await.h"
#include "sandbox_client.h"
#include "services/api_service.h"
#include "services/credential_store.h"
#include "services/navigation_key.h"
#include "utils/diagnostics.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTest>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace ServiceTest {

using TestSupport::await;

class FakeNavigationKey : public NavigationKey {
public:
    std::optional<QLocale> locale;
    int signInShown = 0; // how often sign-in replaced every screen

    std::optional<QLocale> currentLocale() const override { return locale; }
    void showSignIn() override { ++signInShown; }
};

struct Tokens {
    QString access;
    QString refresh;
};

// Signs in through ApiService and stores both tokens in the keychain.
inline Tokens signIn(const QString& deviceId) {
    const ApiResponse answer =
        await(ApiService::login(SandboxClient::sampleEmail, SandboxClient::samplePassword, deviceId));
    if (answer.statusCode != 200)
        throw std::runtime_error("sign-in refused: " + std::to_string(answer.statusCode));
    const auto json = nlohmann::json::parse(answer.body.toStdString());
    Tokens tokens{QString::fromStdString(json.at("access_token").get<std::string>()),
                  QString::fromStdString(json.at("refresh_token").get<std::string>())};
    await(CredentialStore::write(CredentialStore::tokenKey, tokens.access));
    await(CredentialStore::write(CredentialStore::refreshTokenKey, tokens.refresh));
    return tokens;
}

inline std::optional<QString> stored(const char* key) {
    return await(CredentialStore::read(key));
}

inline void clearKeychain() {
    await(CredentialStore::remove(CredentialStore::tokenKey));
    await(CredentialStore::remove(CredentialStore::refreshTokenKey));
}

// Every console line of the process while it lives: the application's own
// lines and Qt's messages.
class ConsoleWatch {
public:
    ConsoleWatch() {
        s_lines = &m_lines;
        Diagnostics::setSink([](const QString& line) { s_lines->append(line); });
        s_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                s_lines->append(message);
                if (s_previous)
                    s_previous(type, context, message);
            });
    }
    ~ConsoleWatch() {
        Diagnostics::setSink({});
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& text) const {
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The secrets that went over the wire: bearer tokens, and every request body
// (which holds passwords and refresh tokens), with the secret members alone too.
inline QStringList secretsIn(const QList<SandboxClient::JournalEntry>& journal) {
    QStringList secrets;
    for (const auto& entry : journal) {
        const QByteArray authorization = entry.header("Authorization");
        if (authorization.startsWith("Bearer ") && authorization.size() > 7)
            secrets.append(QString::fromUtf8(authorization.mid(7)));
        if (entry.body.isEmpty())
            continue;
        secrets.append(QString::fromUtf8(entry.body));
        const auto body = nlohmann::json::parse(entry.body.toStdString(), nullptr, false);
        if (!body.is_object())
            continue;
        for (const char* member : {"password", "refresh_token", "access_token"})
            if (body.contains(member) && body.at(member).is_string())
                secrets.append(QString::fromStdString(body.at(member).get<std::string>()));
    }
    secrets.removeDuplicates();
    secrets.removeAll(QString());
    return secrets;
}

// Fails the test when a secret appears on the console.
inline void verifyNoSecretOnConsole(const ConsoleWatch& watch, const QStringList& secrets) {
    QVERIFY2(!secrets.isEmpty(), "no secret was collected: the check would prove nothing");
    for (const QString& secret : secrets)
        for (qsizetype i = 0; i < watch.lines().size(); ++i)
            QVERIFY2(!watch.lines()[i].contains(secret),
                     qPrintable(QStringLiteral("a secret reached console line %1").arg(i)));
}

} // namespace ServiceTest
