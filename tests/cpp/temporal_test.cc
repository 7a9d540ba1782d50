// Temporal values: the calendar, text in and out, construction from fields, arithmetic,
// durations between values, comparison, time zones and the byte encoding.
#include <gtest/gtest.h>

#include "common/function_registry.h"
#include "common/temporal/temporal_arithmetic.h"
#include "common/temporal/temporal_construct.h"
#include "common/temporal/temporal_fields.h"
#include "common/temporal/temporal_format.h"
#include "common/temporal/temporal_order.h"
#include "common/temporal/temporal_parse.h"
#include "common/temporal/time_zone.h"
#include "common/value_semantics.h"
#include "wal/byte_codec.h"
#include "wal/temporal_codec.h"

namespace korvane {
namespace {

using T = TemporalType;

// Parses text as the given type. On failure it records the text and the error's display text, then
// returns a default TemporalValue so the remaining cases still run.
TemporalValue parsed(T type, std::string_view text) {
    auto v = parse_temporal(type, text);
    EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().display());
    return v ? *v : TemporalValue{};
}

// Calls a registered function the way a query does.
Result<Value> call(std::string_view name, std::vector<Value> args) {
    // Looks up the registered function by name and records a failure when none is found.
    const FunctionInfo* info = find_function(name);
    EXPECT_NE(info, nullptr) << name;
    return info->evaluate(args);
}

// The value's text, or "error: " and the error's display text.
std::string text_of(const Result<Value>& v) {
    // Checks error before null and null before temporal, since temporal_unchecked expects a
    // temporal value.
    if (!v) return "error: " + v.error().display();
    if (v->is_null()) return "null";
    return format_temporal(v->temporal_unchecked());
}

// Equal texts, or for an expected "error: x", an error whose text holds x.
::testing::AssertionResult same_outcome(const std::string& actual, const std::string& expected) {
    // substr(7) drops the seven characters of "error: ". For example, "error: Invalid value for
    // week: 53" accepts any error whose text contains "Invalid value for week: 53".
    const bool error_expected = expected.starts_with("error: ");
    if (error_expected ? actual.starts_with("error: ") && actual.find(expected.substr(7)) != std::string::npos
                       : actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

Value map_of(std::vector<std::pair<std::string, Value>> entries) {
    ValueMap map;
    // Wraps each key in a PropertyKey and keeps the entries in the order given.
    for (auto& [key, value] : entries) map.emplace_back(PropertyKey(key), std::move(value));
    return Value::map(std::move(map));
}

TEST(TemporalCalendar, DaysRoundTripAcrossErasAndLeapDays) {
    // Each day count, negative ones included, must come back unchanged after conversion to a civil
    // date and back.
    for (int64_t days : {-1'000'000LL, -719'468LL, -1LL, 0LL, 59LL, 11'016LL, 2'932'896LL,
                         365'000'000'000LL}) {
        CivilDate d = civil_from_days(days);
        EXPECT_EQ(days_from_civil(d.year, d.month, d.day), days) << days;
    }
    // 2000 is divisible by 400 and has a 29th of February. 1900 is divisible by 100 but not 400,
    // so its 28th of February is followed by the 1st of March.
    EXPECT_EQ(days_from_civil(2000, 2, 29) + 1, days_from_civil(2000, 3, 1));
    EXPECT_EQ(days_from_civil(1900, 2, 28) + 1, days_from_civil(1900, 3, 1));
    // Day -1 falls in 1969: counts run from the start of 1970.
    EXPECT_EQ(civil_from_days(-1).year, 1969);
    // Monday is 1; the fields test below gives a Sunday as 7.
    EXPECT_EQ(day_of_week(days_from_civil(2024, 1, 1)), 1);  // a Monday
}

TEST(TemporalCalendar, IsoWeeksAtYearBoundaries) {
    struct Case { int y, m, d; int64_t week_year; int week; };
    // ISO week 1 is the week holding the year's first Thursday. So Sunday 2021-01-03 still belongs
    // to 2020-W53, Monday 2021-01-04 starts 2021-W01, and Monday 2018-12-31 is already in
    // 2019-W01.
    const Case cases[] = {
        {2020, 12, 31, 2020, 53}, {2021, 1, 3, 2020, 53}, {2021, 1, 4, 2021, 1},
        {2018, 12, 31, 2019, 1},  {2024, 12, 30, 2025, 1}, {2010, 1, 1, 2009, 53},
    };
    for (const auto& c : cases) {
        const int64_t days = days_from_civil(c.y, c.m, c.d);
        EXPECT_EQ(week_year(days), c.week_year) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(week_of_year(days), c.week) << c.y << "-" << c.m << "-" << c.d;
    }
    // 2020 is a leap year that began on a Wednesday, which gives it 53 ISO weeks. 2021 began on a
    // Friday and has 52.
    EXPECT_EQ(weeks_in_week_year(2020), 53);
    EXPECT_EQ(weeks_in_week_year(2021), 52);
}

TEST(TemporalText, ParsesIsoFormsAndPrintsCanonically) {
    struct Case { T type; const char* in; const char* out; };
    // Both basic and extended forms are covered. Missing month or day becomes the first. Week and
    // ordinal dates map to calendar days, and years beyond four digits carry a sign. Output drops
    // zero seconds, pads fractions to 3, 6 or 9 digits, prints Z for a time without offset, and
    // puts a colon in offsets. A named zone gets its offset from the zone's rules, here +02:00 in
    // July. Durations carry over: 1Y14M is P2Y2M and 90M is 1H30M; 1.5D is 1D12H; 2W is 14D. A
    // leading minus applies to every component.
    const Case cases[] = {
        {T::Date, "2024-02-29", "2024-02-29"},
        {T::Date, "20240229", "2024-02-29"},
        {T::Date, "2024-02", "2024-02-01"},
        {T::Date, "2024", "2024-01-01"},
        {T::Date, "2020-W53-7", "2021-01-03"},
        {T::Date, "2020W537", "2021-01-03"},
        {T::Date, "2021-W01", "2021-01-04"},
        {T::Date, "2024-060", "2024-02-29"},
        {T::Date, "+12345-06-07", "+12345-06-07"},
        {T::Date, "-0044-03-15", "-0044-03-15"},
        {T::LocalTime, "07:05", "07:05"},
        {T::LocalTime, "070509", "07:05:09"},
        {T::LocalTime, "07:05:09.5", "07:05:09.500"},
        {T::LocalTime, "07:05:00.000001", "07:05:00.000001"},
        {T::LocalTime, "23:59:59.999999999", "23:59:59.999999999"},
        {T::Time, "07:05", "07:05Z"},
        {T::Time, "07:05-0330", "07:05-03:30"},
        {T::Time, "07:05+05:45:30", "07:05+05:45:30"},
        {T::LocalDateTime, "2024-02-29T07:05:09", "2024-02-29T07:05:09"},
        {T::LocalDateTime, "2024-02-29", "2024-02-29T00:00"},
        {T::DateTime, "2024-02-29T07:05+01:00", "2024-02-29T07:05+01:00"},
        {T::DateTime, "2024-07-01T12:00[Europe/Stockholm]", "2024-07-01T12:00+02:00[Europe/Stockholm]"},
        {T::DateTime, "2024-01-01T12:00+01:00[Europe/Stockholm]", "2024-01-01T12:00+01:00[Europe/Stockholm]"},
        {T::Duration, "P1Y14M", "P2Y2M"},
        {T::Duration, "PT90M", "PT1H30M"},
        {T::Duration, "PT-0.25S", "PT-0.25S"},
        {T::Duration, "P1.5D", "P1DT12H"},
        {T::Duration, "P2W", "P14D"},
        {T::Duration, "-P1DT1H", "P-1DT-1H"},
        {T::Duration, "PT0S", "PT0S"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_temporal(parsed(c.type, c.in)), c.out) << c.in;
    }
}

TEST(TemporalText, RejectsMalformedText) {
    struct Case { T type; const char* in; };
    // Rejected: a 29th of February in a common year, month 13, a two-digit year, a date carrying a
    // time, empty text, week 53 of a 52-week year, hour 24, minute 60, an offset on a local time,
    // ten fraction digits, an offset beyond the accepted range, unknown or path-like zone names, a
    // bare P, a missing P, D after T, and H without T.
    const Case cases[] = {
        {T::Date, "2023-02-29"}, {T::Date, "2024-13-01"}, {T::Date, "24-01-01"},
        {T::Date, "2024-01-01T10:00"}, {T::Date, ""}, {T::Date, "2021-W53"},
        {T::LocalTime, "24:00"}, {T::LocalTime, "12:60"}, {T::LocalTime, "12:00+01:00"},
        {T::LocalTime, "12:00:00.1234567890"}, {T::Time, "12:00+19:00"},
        {T::DateTime, "2024-01-01T12:00[Not/AZone]"}, {T::DateTime, "2024-01-01T12:00[../etc]"},
        {T::Duration, "P"}, {T::Duration, "1D"}, {T::Duration, "PT1D"}, {T::Duration, "P1H"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_temporal(c.type, c.in).has_value()) << c.in;
    }
}

TEST(TemporalConstruct, FromFieldMaps) {
    struct Case { const char* function; Value fields; const char* out; };
    // Week 53 of 2021 does not exist, while day 5 of 2020-W53 is Friday 2021-01-01. Quarter 2
    // begins on the 1st of April; with 30 + 31 + 30 days, its 91st day is the 30th of June.
    // Smaller time units add up: 5 ms and 7 ns give .005000007. Missing date parts default to the
    // first, and epochSeconds 86 400 is one day after the epoch. Fractional hours carry into
    // minutes. Components keep their own signs, and an unknown field name is an error.
    const Case cases[] = {
        {"date", map_of({{"year", 2021}, {"month", 3}, {"day", 9}}), "2021-03-09"},
        {"date", map_of({{"year", 2021}, {"week", 53}}), "error: Invalid value for week: 53"},
        {"date", map_of({{"year", 2020}, {"week", 53}, {"dayOfWeek", 5}}), "2021-01-01"},
        {"date", map_of({{"year", 2023}, {"ordinalDay", 365}}), "2023-12-31"},
        {"date", map_of({{"year", 2023}, {"quarter", 2}, {"dayOfQuarter", 91}}), "2023-06-30"},
        {"date", map_of({{"year", 2023}, {"month", 2}, {"day", 29}}),
         "error: Invalid value for day: 29"},
        {"date", map_of({{"month", 2}}), "error: A date needs the year field"},
        {"localtime", map_of({{"hour", 9}, {"millisecond", 5}, {"nanosecond", 7}}), "09:00:00.005000007"},
        {"time", map_of({{"hour", 9}, {"timezone", "-05:00"}}), "09:00-05:00"},
        {"localdatetime", map_of({{"year", 2000}, {"hour", 23}, {"minute", 59}}), "2000-01-01T23:59"},
        {"datetime", map_of({{"year", 2024}, {"month", 7}, {"day", 1}, {"timezone", "America/New_York"}}),
         "2024-07-01T00:00-04:00[America/New_York]"},
        {"datetime", map_of({{"epochSeconds", 86'400}, {"nanosecond", 1}}), "1970-01-02T00:00:00.000000001Z"},
        {"duration", map_of({{"hours", 1.25}}), "PT1H15M"},
        {"duration", map_of({{"years", 1}, {"days", -2}, {"seconds", 3}}), "P1Y-2DT3S"},
        {"duration", map_of({{"fortnights", 1}}), "error: Unknown duration field: fortnights"},
    };
    // The field map is the single argument, as a query passes it.
    for (const auto& c : cases) {
        EXPECT_TRUE(same_outcome(text_of(call(c.function, {c.fields})), c.out)) << c.fields.debug_text();
    }
}

TEST(TemporalConstruct, SelectsFieldsFromOtherValues) {
    // 22:30 at +01:00 on the night before Stockholm moves to summer time.
    const Value dt = Value::temporal(parsed(T::DateTime, "2024-03-30T22:30+01:00[Europe/Stockholm]"));
    const Value local = Value::temporal(parsed(T::LocalDateTime, "2024-01-10T08:15:30.25"));
    struct Case { const char* function; Value argument; const char* out; };
    // Parts are taken from another value. A local base turned into a datetime with no zone given
    // prints Z. Setting day 31 keeps the local clock at 22:30 but takes the summer offset.
    // Changing the zone to Z keeps the instant: 22:30+01:00 is 21:30Z. A date and a time can come
    // from two values. Setting second 0 keeps the fraction .250.
    const Case cases[] = {
        {"date", dt, "2024-03-30"},
        {"localtime", dt, "22:30"},
        {"time", dt, "22:30+01:00"},
        {"datetime", local, "2024-01-10T08:15:30.250Z"},
        {"date", map_of({{"date", local}, {"day", 31}}), "2024-01-31"},
        // One day on the local clock crosses the change to summer time.
        {"datetime", map_of({{"datetime", dt}, {"day", 31}}), "2024-03-31T22:30+02:00[Europe/Stockholm]"},
        // A new zone keeps the instant.
        {"datetime", map_of({{"datetime", dt}, {"timezone", "Z"}}), "2024-03-30T21:30Z"},
        // A local base takes the zone as given.
        {"datetime", map_of({{"datetime", local}, {"timezone", "+03:00"}}), "2024-01-10T08:15:30.250+03:00"},
        {"localdatetime", map_of({{"date", local}, {"time", dt}}), "2024-01-10T22:30"},
        {"localtime", map_of({{"time", local}, {"second", 0}}), "08:15:00.250"},
        {"localtime", local, "08:15:30.250"},
        {"date", Value::temporal(parsed(T::LocalTime, "10:00")),
         "error: The date field needs a value with a date"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same_outcome(text_of(call(c.function, {c.argument})), c.out)) << c.argument.debug_text();
    }
}

TEST(TemporalConstruct, Truncates) {
    // 2031-05-17 is a Saturday.
    const Value dt = Value::temporal(parsed(T::DateTime, "2031-05-17T13:47:21.123456789-02:00"));
    struct Case { const char* function; const char* unit; Value fields; const char* out; };
    // Truncation goes down to the start of the unit, then applies the map's fields. The week
    // starts Monday 2031-05-12, and dayOfWeek 3 gives Wednesday the 14th. Week-year 2031 starts on
    // the Monday before its first day, which is a Wednesday. Truncating to the millisecond and
    // then setting nanosecond 9 gives .123000009. Truncating to the day with a zone gives local
    // midnight there, under the summer offset. A Date has no hour unit.
    const Case cases[] = {
        {"date.truncate", "millennium", Value(), "2000-01-01"},
        {"date.truncate", "decade", Value(), "2030-01-01"},
        {"date.truncate", "quarter", Value(), "2031-04-01"},
        {"date.truncate", "week", map_of({{"dayOfWeek", 3}}), "2031-05-14"},
        {"date.truncate", "weekYear", Value(), "2030-12-30"},
        {"localtime.truncate", "minute", Value(), "13:47"},
        {"time.truncate", "millisecond", map_of({{"nanosecond", 9}}), "13:47:21.123000009-02:00"},
        {"datetime.truncate", "hour", Value(), "2031-05-17T13:00-02:00"},
        {"datetime.truncate", "day", map_of({{"timezone", "Europe/Stockholm"}}),
         "2031-05-17T00:00+02:00[Europe/Stockholm]"},
        {"localdatetime.truncate", "month", map_of({{"day", 5}}), "2031-05-05T00:00"},
        {"date.truncate", "hour", Value(), "error: Cannot truncate a Date to the unit hour"},
    };
    for (const auto& c : cases) {
        // The arguments are the unit, the value, and a field map, or null when there is none.
        EXPECT_TRUE(same_outcome(text_of(call(c.function, {Value(c.unit), dt, c.fields})), c.out)) << c.unit;
    }
}

TEST(TemporalArithmetic, AddsAndSubtractsDurations) {
    struct Case { T type; const char* value; const char* duration; int sign; const char* out; };
    // Adding months clamps to the month's last day: Jan 31 + P1M and Mar 31 − P1M both give Feb 29
    // in 2024. A date moves to the day on which its shifted midnight lands: +36 hours is noon the
    // next day, −1 hour the evening before. Times wrap around midnight and ignore whole days. Feb
    // 29 + P1Y clamps to Feb 28.
    const Case cases[] = {
        {T::Date, "2024-01-31", "P1M", 1, "2024-02-29"},
        {T::Date, "2024-03-31", "P1M", -1, "2024-02-29"},
        {T::Date, "2024-01-01", "PT36H", 1, "2024-01-02"},
        {T::Date, "2024-01-01", "PT1H", -1, "2023-12-31"},
        {T::LocalTime, "23:30", "PT1H", 1, "00:30"},
        {T::Time, "00:10+01:00", "P1DT20M", -1, "23:50+01:00"},
        {T::LocalDateTime, "2024-02-29T12:00", "P1Y", 1, "2025-02-28T12:00"},
        // Days move the local clock, hours the instant, across the change to summer time.
        {T::DateTime, "2024-03-30T12:00+01:00[Europe/Stockholm]", "P1D", 1,
         "2024-03-31T12:00+02:00[Europe/Stockholm]"},
        {T::DateTime, "2024-03-30T12:00+01:00[Europe/Stockholm]", "PT24H", 1,
         "2024-03-31T13:00+02:00[Europe/Stockholm]"},
        {T::Duration, "P1M2DT3S", "PT-4S", 1, "P1M2DT-1S"},
    };
    for (const auto& c : cases) {
        auto out = add_duration(parsed(c.type, c.value), parsed(T::Duration, c.duration), c.sign);
        ASSERT_TRUE(out.has_value()) << c.value;
        EXPECT_EQ(format_temporal(*out), c.out) << c.value << " " << c.duration;
    }
    // Stepping past the largest supported date fails.
    EXPECT_FALSE(add_duration(parsed(T::Date, "+999999999-12-31"), parsed(T::Duration, "P1D"), 1));
}

TEST(TemporalArithmetic, ScalesDurations) {
    const Value d = Value::temporal(parsed(T::Duration, "P1M1DT1S"));
    struct Case { TemporalOp op; Value a; Value b; const char* out; };
    // Half of P1M1DT1S cannot keep a whole month, so the month spills into days and seconds. With
    // an average month of 365.2425/12 days, half a month is 15 days 5h14m33s; adding half a day
    // and half a second gives P15DT17H14M33.5S. Dividing by 2 gives the same. Adding two durations
    // adds each component.
    const Case cases[] = {
        {TemporalOp::Mul, d, Value(3), "P3M3DT3S"},
        {TemporalOp::Mul, Value(-1), d, "P-1M-1DT-1S"},
        {TemporalOp::Mul, d, Value(0.5), "P15DT17H14M33.5S"},
        {TemporalOp::Div, d, Value(2), "P15DT17H14M33.5S"},
        {TemporalOp::Add, d, d, "P2M2DT2S"},
    };
    for (const auto& c : cases) {
        auto out = temporal_arithmetic(c.op, c.a, c.b);
        ASSERT_TRUE(out && *out);
        EXPECT_EQ(text_of(**out), c.out);
    }
    // Pairings the operator does not take are left to the caller's type error.
    EXPECT_FALSE(temporal_arithmetic(TemporalOp::Sub, Value(1), d));
    EXPECT_FALSE(temporal_arithmetic(TemporalOp::Mul, d, d));
    // Division by zero is a pairing the operator takes, so the outer result is present, but its
    // inner result is not.
    auto by_zero = temporal_arithmetic(TemporalOp::Div, d, Value(0));
    ASSERT_TRUE(by_zero);
    EXPECT_FALSE(*by_zero);
}

TEST(TemporalArithmetic, DurationBetween) {
    struct Case { T ta; const char* a; T tb; const char* b; BetweenUnit unit; const char* out; };
    // Jan 31 + P1M clamps to Feb 29, and one more day reaches Mar 1, so the result is P1M1D;
    // reversed, every component is negative. From 23:00 to 01:00 two days later is 26 hours:
    // P1DT2H in all units, and the Days unit drops the 2 hours. In months, 2001-05-05 back to
    // 2000-01-01 is −16 whole months, P-1Y-4M. 10:00+02:00 is 08:00Z, two hours before 10:00Z.
    const Case cases[] = {
        {T::Date, "2020-01-31", T::Date, "2020-03-01", BetweenUnit::All, "P1M1D"},
        {T::Date, "2020-03-01", T::Date, "2020-01-31", BetweenUnit::All, "P-1M-1D"},
        {T::LocalDateTime, "2020-01-01T23:00", T::LocalDateTime, "2020-01-03T01:00",
         BetweenUnit::All, "P1DT2H"},
        {T::LocalDateTime, "2020-01-01T23:00", T::LocalDateTime, "2020-01-03T01:00",
         BetweenUnit::Days, "P1D"},
        {T::Date, "2001-05-05", T::Date, "2000-01-01", BetweenUnit::Months, "P-1Y-4M"},
        {T::LocalTime, "10:00", T::LocalTime, "09:59:59.5", BetweenUnit::All, "PT-0.5S"},
        {T::Time, "10:00+02:00", T::Time, "10:00Z", BetweenUnit::Seconds, "PT2H"},
        // Calendar days in the zone, then the instant: the night summer time starts has 23 hours.
        {T::DateTime, "2024-03-30T12:00[Europe/Stockholm]", T::DateTime,
         "2024-03-31T12:00[Europe/Stockholm]", BetweenUnit::All, "P1D"},
        {T::DateTime, "2024-03-30T12:00[Europe/Stockholm]", T::DateTime,
         "2024-03-31T12:00[Europe/Stockholm]", BetweenUnit::Seconds, "PT23H"},
        // A value without a date takes the other's date; a local value the other's zone.
        {T::LocalTime, "01:00", T::DateTime, "2024-03-31T04:00[Europe/Stockholm]",
         BetweenUnit::Seconds, "PT2H"},
        {T::Date, "2024-01-01", T::LocalTime, "12:00", BetweenUnit::Months, "PT0S"},
    };
    for (const auto& c : cases) {
        // Each pair is measured from the first value to the second, in the given unit.
        auto out = duration_between(parsed(c.ta, c.a), parsed(c.tb, c.b), c.unit);
        ASSERT_TRUE(out.has_value()) << c.a;
        EXPECT_EQ(format_temporal(*out), c.out) << c.a << " -> " << c.b;
    }
}

TEST(TemporalFields, ReadsComponents) {
    // 2021-01-03 is a Sunday in 2020-W53, at +05:30.
    const TemporalValue dt = parsed(T::DateTime, "2021-01-03T04:05:06.007008009+05:30");
    const TemporalValue d = parsed(T::Duration, "P1Y5M10DT-1.5S");
    struct Case { const TemporalValue* v; const char* field; Value expected; };
    // millisecond, microsecond and nanosecond each hold the whole fraction in their unit: 7, 7008,
    // 7008009. offsetMinutes is 5·60 + 30 = 330. Epoch values are measured after subtracting the
    // offset. A duration's months total 17 (1Y5M), with 5 as monthsOfYear. −1.5 s is held as −2
    // seconds plus 500 000 000 ns, and as −1500 in milliseconds.
    const Case cases[] = {
        {&dt, "year", Value(2021)}, {&dt, "weekYear", Value(2020)}, {&dt, "week", Value(53)},
        {&dt, "dayOfWeek", Value(7)}, {&dt, "ordinalDay", Value(3)}, {&dt, "quarter", Value(1)},
        {&dt, "hour", Value(4)}, {&dt, "millisecond", Value(7)}, {&dt, "microsecond", Value(7008)},
        {&dt, "nanosecond", Value(7008009)}, {&dt, "offset", Value("+05:30")},
        {&dt, "offsetMinutes", Value(330)}, {&dt, "timezone", Value("+05:30")},
        {&dt, "epochSeconds", Value(int64_t{1609626906})},
        {&dt, "epochMillis", Value(int64_t{1609626906007})},
        {&d, "years", Value(1)}, {&d, "months", Value(17)}, {&d, "monthsOfYear", Value(5)},
        {&d, "days", Value(10)}, {&d, "seconds", Value(-2)}, {&d, "nanosecondsOfSecond", Value(500000000)},
        {&d, "milliseconds", Value(-1500)},
    };
    for (const auto& c : cases) {
        auto v = temporal_field(*c.v, c.field);
        ASSERT_TRUE(v.has_value()) << c.field;
        EXPECT_EQ(*v, c.expected) << c.field;
    }
    // A datetime has no seconds field and a duration has no year field.
    EXPECT_FALSE(temporal_field(dt, "seconds").has_value());
    EXPECT_FALSE(temporal_field(d, "year").has_value());
}

TEST(TemporalOrder, ComparesWithinATypeOnly) {
    auto v = [](T type, const char* text) { return Value::temporal(parsed(type, text)); };
    // compare returns 1, 0 or -1 within a type, and nullopt when the values do not order.
    EXPECT_EQ(compare(v(T::Date, "2020-01-01"), v(T::Date, "2019-12-31")), 1);
    // Same instant, different offsets.
    EXPECT_EQ(equals(v(T::DateTime, "2020-01-01T12:00+01:00"), v(T::DateTime, "2020-01-01T11:00Z")), true);
    // 12:00+01:00 is 11:00Z, half an hour before 11:30Z.
    EXPECT_EQ(compare(v(T::Time, "12:00+01:00"), v(T::Time, "11:30Z")), -1);
    // A Date and a LocalDateTime at the same midnight are neither equal nor ordered.
    EXPECT_EQ(equals(v(T::Date, "2020-01-01"), v(T::LocalDateTime, "2020-01-01T00:00")), false);
    EXPECT_EQ(compare(v(T::Date, "2020-01-01"), v(T::LocalDateTime, "2020-01-01T00:00")), std::nullopt);
    // Durations are equal by component and do not order.
    EXPECT_EQ(equals(v(T::Duration, "PT1H"), v(T::Duration, "PT60M")), true);
    // Days and seconds stay separate components, so P1D and PT24H differ, while PT60M and PT1H are
    // equal.
    EXPECT_EQ(equals(v(T::Duration, "P1D"), v(T::Duration, "PT24H")), false);
    EXPECT_EQ(compare(v(T::Duration, "P1D"), v(T::Duration, "P2D")), std::nullopt);
    // Grouping agrees with equality.
    EXPECT_TRUE(equivalent(v(T::DateTime, "2020-01-01T12:00+01:00"), v(T::DateTime, "2020-01-01T11:00Z")));
    EXPECT_EQ(hash_value(v(T::DateTime, "2020-01-01T12:00+01:00")),
              hash_value(v(T::DateTime, "2020-01-01T11:00Z")));
    // Unlike compare, order ranks values of different kinds, and puts this date before the text.
    EXPECT_LT(order(v(T::Date, "2020-01-01"), Value("a")), 0);
}

TEST(TimeZoneDatabase, ResolvesGapsOverlapsAndFarFutureRules) {
    const TimeZone* zone = TimeZone::find("Europe/Stockholm");
    ASSERT_NE(zone, nullptr);
    // Local midnight of 2024-03-31 in seconds.
    const int64_t day = days_from_civil(2024, 3, 31) * kSecondsPerDay;
    // 02:30 does not exist that night: it moves to 03:30 summer time.
    auto [gap_offset, gap_local] = zone->resolve_local(day + 2 * 3600 + 1800);
    EXPECT_EQ(gap_offset, 7200);
    EXPECT_EQ(gap_local, day + 3 * 3600 + 1800);
    // 02:30 on the last Sunday of October happens twice: the earlier offset is taken.
    const int64_t fall = days_from_civil(2024, 10, 27) * kSecondsPerDay + 2 * 3600 + 1800;
    // An ambiguous local time resolves to the earlier of its two offsets.
    EXPECT_EQ(zone->resolve_local(fall).first, 7200);
    // Past the last listed transition the zone's rule still applies.
    EXPECT_EQ(zone->offset_at(days_from_civil(2200, 7, 1) * kSecondsPerDay), 7200);
    EXPECT_EQ(zone->offset_at(days_from_civil(2200, 1, 1) * kSecondsPerDay), 3600);
    // Sydney is in summer in January: +11 hours.
    EXPECT_EQ(TimeZone::find("Australia/Sydney")->offset_at(days_from_civil(2200, 1, 1) * kSecondsPerDay),
              11 * 3600);
    // Empty, path-like, unknown and backslashed names all fail lookup.
    for (const char* bad : {"", "../../etc/passwd", "/etc/localtime", "Europe/Nowhere", "Europe\\Oslo"}) {
        EXPECT_EQ(TimeZone::find(bad), nullptr) << bad;
    }
}

TEST(TemporalCodec, RoundTripsEveryTypeAndRejectsBadFields) {
    const TemporalValue values[] = {
        parsed(T::Date, "-999999999-01-01"), parsed(T::LocalTime, "23:59:59.999999999"),
        parsed(T::Time, "01:02-11:30"), parsed(T::LocalDateTime, "+999999999-12-31T23:59:59"),
        parsed(T::DateTime, "2024-06-01T12:00+02:00[Europe/Stockholm]"),
        parsed(T::Duration, "P-5Y3DT-0.000000001S"),
    };
    for (const auto& t : values) {
        std::string bytes;
        // A trailing integer in the list means a read that takes too many or too few bytes also
        // spoils what follows.
        const Value original = Value::list({Value::temporal(t), Value(1)});
        ASSERT_TRUE(wal::ByteWriter(bytes).put_value(original));
        auto back = wal::ByteReader(bytes).value();
        ASSERT_TRUE(back.has_value()) << format_temporal(t);
        EXPECT_EQ(*back, original) << format_temporal(t);
    }
    std::string bytes;
    ASSERT_TRUE(wal::ByteWriter(bytes).put_value(Value::temporal(parsed(T::LocalTime, "12:00"))));
    std::string bad_type = bytes;
    // With the second byte set to 9, or the last byte cut off, reading must fail instead of
    // returning a value.
    bad_type[1] = 9;
    EXPECT_FALSE(wal::ByteReader(bad_type).value().has_value());
    std::string truncated = bytes.substr(0, bytes.size() - 1);
    EXPECT_FALSE(wal::ByteReader(truncated).value().has_value());
}

// Files written earlier must still read: the fields keep their order on disk.
TEST(TemporalCodec, KeepsTheFieldOrderOnDisk) {
    const TemporalValue datetime = parsed(T::DateTime, "2024-06-01T12:00+02:00[Europe/Stockholm]");
    const TemporalValue duration = parsed(T::Duration, "P1Y2DT3.000000004S");
    // Builds the expected bytes by hand. A datetime is its type byte, then days, nanos and offset
    // as signed numbers, then the zone text. A duration is its type byte, then months, days,
    // seconds and nanos. put_temporal must write exactly these bytes.
    std::string expected;
    wal::ByteWriter layout(expected);
    layout.put_byte(static_cast<uint8_t>(T::DateTime));
    for (int64_t field : {datetime.days, datetime.nanos, int64_t{datetime.offset}}) {
        layout.put_signed(field);
    }
    layout.put_text(datetime.zone);
    layout.put_byte(static_cast<uint8_t>(T::Duration));
    for (int64_t field : {duration.months, duration.days, duration.seconds, duration.nanos}) {
        layout.put_signed(field);
    }
    std::string bytes;
    wal::ByteWriter writer(bytes);
    wal::put_temporal(writer, datetime);
    wal::put_temporal(writer, duration);
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace korvane
