#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The per-user key-value store ("deviceId", "expires_in", the window keys).
// A thin layer over QSettings so that every key is read and written one way.
namespace SettingsStore {

inline constexpr const char* deviceIdKey = "deviceId";
inline constexpr const char* expiresInKey = "expires_in";

std::optional<QString> string(const QString& key);
std::optional<double> number(const QString& key);
std::optional<bool> flag(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
bool contains(const QString& key);

} // namespace SettingsStore
