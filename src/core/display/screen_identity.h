#pragma once

#include <QSize>
#include <QString>

// A screen as the settings know it again: what it calls itself and its size
// in device pixels.
struct ScreenIdentity {
    QString name, manufacturer, model, serialNumber;
    QSize pixelSize; // device pixels

    // A key safe as one settings group: no '/', '\\' or control characters,
    // escaped rather than dropped, so two screens never share a key.
    QString settingsKey() const;
};
