#pragma once

#include <QString>

// What the start-up check does with the versions the shop reports.
enum class VersionVerdict {
    UpToDate,
    UpdateAvailable, // older than the latest: offer the download
    Blocked,         // older than the minimum allowed: no way on
};

// Judges the running version and writes the "[Version Check]" console lines.
// An empty latest or minimum lets every version through.
VersionVerdict judgeVersion(const QString& current, const QString& latest, const QString& minimum);
