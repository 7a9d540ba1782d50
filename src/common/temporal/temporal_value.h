// TemporalValue: the payload of the temporal kinds of Value (dates, times, date-times and
// durations), with the calendar arithmetic they share. Dates are proleptic Gregorian, years
// -999,999,999 to 999,999,999; times have nanosecond precision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

enum class TemporalType : uint8_t { Date, LocalTime, Time, LocalDateTime, DateTime, Duration };

inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kSecondsPerDay = 86'400;
inline constexpr int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;
inline constexpr int64_t kMaxYear = 999'999'999;

struct TemporalValue {
    TemporalType type = TemporalType::Date;
    // Date, LocalDateTime, DateTime: the local date as days since 1970-01-01.
    // Duration: its day component.
    int64_t days = 0;
    // Times and date-times: local nanoseconds of the day, in [0, kNanosPerDay).
    // Duration: nanoseconds of the second, in [0, kNanosPerSecond).
    int64_t nanos = 0;
    // Duration only: the month component and the seconds (floored, so nanos stays positive).
    int64_t months = 0;
    int64_t seconds = 0;
    // Time and DateTime: the offset from UTC in seconds, east positive.
    int32_t offset = 0;
    // DateTime only: the time zone name, empty for a fixed offset.
    std::string zone;

    bool has_date() const {
        return type == TemporalType::Date || type == TemporalType::LocalDateTime ||
               type == TemporalType::DateTime;
    }
    bool has_time() const {
        return type == TemporalType::LocalTime || type == TemporalType::Time ||
               type == TemporalType::LocalDateTime || type == TemporalType::DateTime;
    }
    bool has_offset() const { return type == TemporalType::Time || type == TemporalType::DateTime; }
};

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Days since 1970-01-01 and back.
int64_t days_from_civil(int64_t year, int month, int day);
CivilDate civil_from_days(int64_t days);
bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);
// 1 = Monday .. 7 = Sunday.
int day_of_week(int64_t days);
// ISO week-year and week of a date.
int64_t week_year(int64_t days);
int week_of_year(int64_t days);
// The Monday of ISO week 1 of a week-year.
int64_t first_day_of_week_year(int64_t week_year);
int weeks_in_week_year(int64_t week_year);
// The date `months` calendar months later, the day clamped to the month's length.
int64_t add_months_to_days(int64_t days, int64_t months);

int64_t floor_div(int64_t a, int64_t b);
int64_t floor_mod(int64_t a, int64_t b);

// Duration from parts that may be of any sign; normalizes seconds and nanoseconds.
TemporalValue make_duration(int64_t months, int64_t days, __int128 nanos);
// The duration's seconds and nanoseconds as one nanosecond count.
__int128 duration_nanos(const TemporalValue& d);

std::string_view temporal_type_name(TemporalType type);
// Every field alike: the structural equality of Value, not the query language's `=`.
bool temporal_identical(const TemporalValue& a, const TemporalValue& b);

}  // namespace korvane
