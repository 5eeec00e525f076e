#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The platform's secure credential store (the macOS keychain, the Secret
// Service on Linux) through QtKeychain, under one service name. Never falls
// back to a plain file. Values are secrets: nothing here writes them anywhere else.
namespace CredentialStore {

inline constexpr const char* tokenKey = "token";
inline constexpr const char* refreshTokenKey = "refresh_token";

// The stored value, or nothing when the key is not there. With no usable
// keychain it finds nothing and writes one diagnostic line saying why.
QCoro::Task<std::optional<QString>> read(QString key);

// Throws AppError ("The system keychain could not store ...") when it fails.
QCoro::Task<> write(QString key, QString value);

// Removing a key that is not there succeeds. Throws AppError when the keychain fails.
QCoro::Task<> remove(QString key);

// The service name the entries are filed under ("Tavrel Velquist").
QString serviceName();
// Files the entries under another name from now on. For test programs that
// share one keyring and run in parallel: each takes a name of its own.
void setServiceName(const QString& name);

} // namespace CredentialStore
