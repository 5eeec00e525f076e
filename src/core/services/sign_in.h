#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The sign-in flow without its screen: validation, the installation's
// identifier, the request and the storing of what the shop answers.
namespace SignIn {

// Whole text, case-sensitive, ASCII: name@group.group...tld
bool isValidEmail(const QString& text);

// The stored "deviceId", created (a random version-4 UUID, lower case) and
// stored first when there is none.
QString getOrCreateDeviceId();

// The message for an e-mail that may not be sent, after trimming; nothing when it may.
std::optional<QString> emailProblem(const QString& trimmedEmail);

// Signs in with the trimmed values. Returns nothing on success (the tokens are
// stored), otherwise the message to show. Never throws.
QCoro::Task<std::optional<QString>> signIn(QString email, QString password);

inline const QString emptyEmailMessage = QStringLiteral("Please enter your email.");
inline const QString invalidEmailMessage = QStringLiteral("Please enter a valid email address.");
inline const QString missingTokenMessage = QStringLiteral(
    "Internal server error. Please try again later. If the problem persists, contact support.");
inline const QString unexpectedAnswerMessage =
    QStringLiteral("Something doesn't seem right.\nWe were expecting a different answer.");
inline const QString networkErrorPrefix = QStringLiteral("Errore di rete: ");

} // namespace SignIn
