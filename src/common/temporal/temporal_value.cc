/*
 * Calendar arithmetic on days since 1970-01-01, and the Duration helpers. Dates convert to and
 * from year, month and day with floor division in 400-year eras, so negative days and years work
 * the same way as positive ones. The ISO week functions and add_months_to_days build on those
 * conversions. make_duration normalizes a nanosecond count into the floored seconds and
 * nanoseconds that TemporalValue stores.
 */
#include "common/temporal/temporal_value.h"

#include <algorithm>

namespace korvane {

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Rounds toward negative infinity: floor_div(-7, 2) is -4, and floor_mod(-7, 2) is then 1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Howard Hinnant's civil calendar algorithms, in 400-year eras.
int64_t days_from_civil(int64_t year, int month, int day) {
    // Counting years from March puts February, and any leap day, at the end of the year.
    year -= month <= 2;
    const int64_t era = floor_div(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant makes 1970-01-01 day 0: year 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 4*146097+135080 is 719468.
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = floor_div(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month, day};
}

bool is_leap_year(int64_t year) {
    return floor_mod(year, 4) == 0 && (floor_mod(year, 100) != 0 || floor_mod(year, 400) == 0);
}

int days_in_month(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

int day_of_week(int64_t days) {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(floor_mod(days + 3, 7)) + 1;
}

int64_t first_day_of_week_year(int64_t week_year) {
    // Week 1 holds the year's first Thursday, so January 4th.
    const int64_t jan4 = days_from_civil(week_year, 1, 4);
    // The Monday on or before January 4th.
    return jan4 - (day_of_week(jan4) - 1);
}

int64_t week_year(int64_t days) {
    const int64_t year = civil_from_days(days).year;
    // Days in late December may fall in week 1 of the next week-year, and days in early January in
    // the last week of the previous one.
    if (days >= first_day_of_week_year(year + 1)) return year + 1;
    if (days < first_day_of_week_year(year)) return year - 1;
    return year;
}

int week_of_year(int64_t days) {
    return static_cast<int>((days - first_day_of_week_year(week_year(days))) / 7) + 1;
}

int weeks_in_week_year(int64_t year) {
    return static_cast<int>((first_day_of_week_year(year + 1) - first_day_of_week_year(year)) / 7);
}

int64_t add_months_to_days(int64_t days, int64_t months) {
    const CivilDate date = civil_from_days(days);
    // Example: November 2015 plus 3 months is 2015*12+10+3 = 24193, which splits into 2016 and
    // February. January 31st plus one month clamps to the 28th or 29th.
    const int64_t total = date.year * 12 + (date.month - 1) + months;
    const int64_t year = floor_div(total, 12);
    const int month = static_cast<int>(floor_mod(total, 12)) + 1;
    const int day = std::min(date.day, days_in_month(year, month));
    return days_from_civil(year, month, day);
}

TemporalValue make_duration(int64_t months, int64_t days, __int128 nanos) {
    TemporalValue d;
    d.type = TemporalType::Duration;
    d.months = months;
    d.days = days;
    __int128 seconds = nanos / kNanosPerSecond;
    __int128 rest = nanos % kNanosPerSecond;
    // C++ division truncates, so a negative remainder moves one second down: -1500000000 gives
    // seconds -2 and nanos 500000000.
    if (rest < 0) {
        rest += kNanosPerSecond;
        --seconds;
    }
    d.seconds = static_cast<int64_t>(seconds);
    d.nanos = static_cast<int64_t>(rest);
    return d;
}

__int128 duration_nanos(const TemporalValue& d) {
    return static_cast<__int128>(d.seconds) * kNanosPerSecond + d.nanos;
}

std::string_view temporal_type_name(TemporalType type) {
    static constexpr std::string_view kNames[] = {"Date",          "LocalTime", "Time",
                                                  "LocalDateTime", "DateTime",  "Duration"};
    // The names follow TemporalType's order, which this index depends on.
    return kNames[static_cast<int>(type)];
}

bool temporal_identical(const TemporalValue& a, const TemporalValue& b) {
    // Unlike temporal_equal, this also compares offset and zone, so 12:00+01:00 and 11:00Z are
    // equal but not identical.
    return a.type == b.type && a.days == b.days && a.nanos == b.nanos && a.months == b.months &&
           a.seconds == b.seconds && a.offset == b.offset && a.zone == b.zone;
}

}  // namespace korvane
