#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// The per-user key-value store ("deviceId", "expires_in", the window keys).
// A thin layer over QSettings so that every key is read and written one way.
namespace SettingsStore {

inline constexpr const char* deviceIdKey = "deviceId";
inline constexpr const char* expiresInKey = "expires_in";

std::optional<QString> string(const QString& key);
std::optional<double> number(const QString& key);
std::optional<bool> flag(const QString& key);
void setValue(const QString& key, const QVariant& value);
// Several keys written, and others removed, with one write of the store.
void update(const QList<std::pair<QString, QVariant>>& values, const QStringList& removed = {});
void remove(const QString& key);
bool contains(const QString& key);

} // namespace SettingsStore
