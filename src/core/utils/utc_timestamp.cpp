/*
 * Formats a system_clock moment as UTC ISO 8601 text with milliseconds, adding three more digits
 * only when the microseconds are not zero; currentUtcTimestamp applies it to now.
 */
#include "utc_timestamp.h"

QString formatUtcTimestamp(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto micros = time_point_cast<microseconds>(moment);
    // floor, not truncation, so moments before 1970 fall on the previous day with a positive time
    // of day.
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{micros - day};
    const auto sub = time.subseconds().count();
    QString text =
        QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()), static_cast<int>(sub / 1000));
    // Example: 123456 µs gives ".123" then "456"; 123000 µs stops at ".123".
    if (sub % 1000 != 0)
        text += QString::asprintf("%03d", static_cast<int>(sub % 1000));
    return text + QLatin1Char('Z');
}

QString currentUtcTimestamp() {
    return formatUtcTimestamp(std::chrono::system_clock::now());
}
