#pragma once

#include <QString>

#include <chrono>

// "2024-05-01T09:30:15.123Z", or "2024-05-01T09:30:15.123456Z" when the
// microseconds are not zero. Always UTC: the machine's time zone plays no part.
QString formatUtcTimestamp(std::chrono::system_clock::time_point moment);

// The current moment in that form.
QString currentUtcTimestamp();
