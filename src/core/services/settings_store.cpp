/*
 * Wraps QSettings with a fresh default-constructed object on each call, so each write is synced at
 * once and the next read sees it.
 */
#include "settings_store.h"

#include <QSettings>

namespace SettingsStore {

std::optional<QString> string(const QString& key) {
    const QVariant value = QSettings().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QString& key) {
    const QVariant value = QSettings().value(key);
    // A value that exists but does not convert to a number, such as "abc", gives nothing rather
    // than 0.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

std::optional<bool> flag(const QString& key) {
    const QVariant value = QSettings().value(key);
    if (!value.isValid())
        return std::nullopt;
    // Unlike number, a present value is never rejected: whatever QVariant::toBool makes of it is
    // returned.
    return value.toBool();
}

void setValue(const QString& key, const QVariant& value) {
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

// Writes come before removals, so a key named in both lists ends removed; the store is synced once
// at the end.
void update(const QList<std::pair<QString, QVariant>>& values, const QStringList& removed) {
    QSettings settings;
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    for (const QString& key : removed)
        settings.remove(key);
    settings.sync();
}

void remove(const QString& key) {
    QSettings settings;
    settings.remove(key);
    settings.sync();
}

bool contains(const QString& key) {
    return QSettings().contains(key);
}

} // namespace SettingsStore
