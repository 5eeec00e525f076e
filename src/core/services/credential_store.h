#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The platform's secure credential store (the macOS keychain, the Secret
// Service on Linux) through QtKeychain, under one service name. Never falls
// back to a plain file. Values are secrets: nothing here writes them anywhere else.
//
// Where the platform has no credential store at all (no session bus, or no
// Secret Service on it), the first write switches the store to this process's
// memory for the rest of the session: the sign-in works but is not remembered.
// Any other keychain failure is reported as such.
namespace CredentialStore {

inline constexpr const char* tokenKey = "token";
inline constexpr const char* refreshTokenKey = "refresh_token";

// The stored value, or nothing when the key is not there. With no usable
// keychain it finds nothing and writes one diagnostic line saying why.
QCoro::Task<std::optional<QString>> read(QString key);

// Throws AppError ("The system keychain could not store ...") when it fails,
// unless the platform has no credential store at all: then the value is kept
// in memory only (see sessionOnly).
QCoro::Task<> write(QString key, QString value);

// Removing a key that is not there succeeds. Throws AppError when the keychain fails.
QCoro::Task<> remove(QString key);

// True once the values live in memory only, for want of any credential store.
bool sessionOnly();
// True the first time it is asked after the store went to memory only: the
// user is told once that the sign-in will not be remembered.
bool takeSessionOnlyNotice();
inline const QString sessionOnlyMessage = QStringLiteral(
    "No system keychain is available: this sign-in will not be remembered after the application closes.");

// The service name the entries are filed under ("Tavrel Velquist").
QString serviceName();
// Files the entries under another name from now on. For test programs that
// share one keyring and run in parallel: each takes a name of its own.
void setServiceName(const QString& name);

} // namespace CredentialStore
