/*
 * Compares dotted version strings part by part as integers, over at most three parts.
 */
#include "version_utils.h"

#include <QStringList>

namespace {

long long versionPart(const QStringList& parts, int index) {
    // Missing parts count as 0, so "1.2" equals "1.2.0".
    if (index >= parts.size())
        return 0;
    bool ok = false;
    // A part such as "3rc1", or an empty part from "1..2", fails to parse and counts as 0.
    const long long value = parts.at(index).toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int compareVersions(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty())
        return 0;
    const QStringList a = first.split(QLatin1Char('.'));
    const QStringList b = second.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const long long x = versionPart(a, i);
        const long long y = versionPart(b, i);
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    return 0;
}
