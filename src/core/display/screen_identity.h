#pragma once

#include <QSize>
#include <QString>

// A screen as the settings know it: what the system reports about the monitor
// or projector, and its resolution in device pixels (a change of resolution
// makes another screen, whose true size must be measured again).
struct ScreenIdentity {
    QString name;
    QString manufacturer;
    QString model;
    QString serialNumber;
    QSize pixelSize; // device pixels

    // One settings group name per screen: every field is kept, with each
    // character that could split or fold a key escaped, so two screens never
    // share a key (also where the store ignores case).
    QString settingsKey() const;

    bool operator==(const ScreenIdentity&) const = default;
};
