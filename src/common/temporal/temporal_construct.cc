/*
 * Builds temporal values from text, from a map of fields, from another temporal value or
 * timestamp, from the clock, and by truncation. Map input goes through read_fields, which
 * lowercases each key into a Fields record. from_fields then checks the fields against the target
 * type. It computes the day number with date_of and the nanoseconds of the day with time_of,
 * filling missing fields from a base value, and finally places the result in a zone. convert and
 * truncate_temporal reuse from_fields by pointing the date, time or datetime base at an existing
 * value, so that value must outlive the call.
 */
#include "common/temporal/temporal_construct.h"

#include <cctype>
#include <optional>
#include <string>

#include "common/temporal/duration_builder.h"
#include "common/temporal/statement_clock.h"
#include "common/temporal/temporal_range.h"
#include "common/temporal/temporal_parse.h"
#include "common/temporal/temporal_zone.h"

namespace korvane {

namespace {

std::unexpected<Error> invalid(std::string text) { return fail(Error::invalid_value(std::move(text))); }

// Lowercases byte by byte, so keys match without regard to case: "dayOfWeek" and "DAYOFWEEK" both
// become "dayofweek". The unsigned char cast keeps tolower defined for bytes above 127.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The fields of a map argument, each absent unless given.
struct Fields {
    // Values are stored exactly as given; range checks happen later in date_of and time_of,
    // against limits that depend on the other fields.
    std::optional<int64_t> year, month, day, week, day_of_week, ordinal_day, quarter,
        day_of_quarter, hour, minute, second, millisecond, microsecond, nanosecond,
        epoch_seconds, epoch_millis;
    // Non-owning pointers into the values that supplied them: the argument map, or the caller's
    // value in convert and truncate_temporal.
    const TemporalValue* date = nullptr;
    const TemporalValue* time = nullptr;
    const TemporalValue* datetime = nullptr;
    std::optional<ZoneSpec> timezone;

    // A field counts as present even when it is zero, so {millisecond: 0} still replaces a base's
    // fraction.
    bool has_sub_second() const { return millisecond || microsecond || nanosecond; }
};

// The key is compared lowercased. If two keys lowercase to the same name, the one read later
// overwrites the earlier.
Status read_field(Fields& f, std::string_view key, const Value& v) {
    const std::string name = lower(key);
    if (name == "date" || name == "time" || name == "datetime") {
        const TemporalValue* t = v.as_temporal();
        if (!t || t->type == TemporalType::Duration) {
            return invalid("The " + std::string(key) + " field must be a temporal value");
        }
        (name == "date" ? f.date : name == "time" ? f.time : f.datetime) = t;
        return {};
    }
    if (name == "timezone") {
        if (!v.is_string()) return invalid("The timezone field must be a string");
        auto zone = parse_zone(v.text_unchecked());
        if (!zone) return fail(zone.error());
        f.timezone = *zone;
        return {};
    }
    // Maps each lowercased name to its slot; a name that is not listed yields nullptr and the
    // unknown-field error below.
    std::optional<int64_t>* slot =
        name == "year" ? &f.year : name == "month" ? &f.month : name == "day" ? &f.day
        : name == "week" ? &f.week : name == "dayofweek" ? &f.day_of_week
        : name == "ordinalday" ? &f.ordinal_day : name == "quarter" ? &f.quarter
        : name == "dayofquarter" ? &f.day_of_quarter : name == "hour" ? &f.hour
        : name == "minute" ? &f.minute : name == "second" ? &f.second
        : name == "millisecond" ? &f.millisecond : name == "microsecond" ? &f.microsecond
        : name == "nanosecond" ? &f.nanosecond : name == "epochseconds" ? &f.epoch_seconds
        : name == "epochmillis" ? &f.epoch_millis : nullptr;
    if (!slot) return invalid("Unknown temporal field: " + std::string(key));
    // Every remaining field must be an integer Value; any other kind is rejected rather than
    // converted.
    if (!v.is_int()) return invalid("The " + std::string(key) + " field must be an integer");
    *slot = v.int_unchecked();
    return {};
}

// Null entries are skipped, so {year: 2020, month: null} reads as if month were absent. Reading
// stops at the first failing field and returns its error.
Result<Fields> read_fields(const ValueMap& map) {
    Fields f;
    for (const auto& [key, value] : map) {
        if (value.is_null()) continue;
        if (auto ok = read_field(f, key.name(), value); !ok) return fail(ok.error());
    }
    return f;
}

std::unexpected<Error> out_of_range(std::string_view field, int64_t value) {
    return invalid("Invalid value for " + std::string(field) + ": " + std::to_string(value));
}

// Both bounds are inclusive.
Status check(std::string_view field, int64_t value, int64_t low, int64_t high) {
    if (value < low || value > high) return out_of_range(field, value);
    return {};
}

// Months 1–3 give 1, 4–6 give 2, and so on; month 5 gives (5-1)/3+1 = 2.
int quarter_of(int month) { return (month - 1) / 3 + 1; }

// The first day of the quarter's first month; quarter 3 maps to month (3-1)*3+1 = 7.
int64_t quarter_start(int64_t year, int64_t quarter) {
    return days_from_civil(year, static_cast<int>((quarter - 1) * 3 + 1), 1);
}

// The date the fields name, starting from the base date when there is one.
Result<int64_t> date_of(const Fields& f, std::optional<int64_t> base) {
    // The base's calendar fields; read only when there is a base.
    const CivilDate civil = civil_from_days(base.value_or(0));
    // The week, calendar, quarter and ordinal families exclude one another. {week: 1, month: 2}
    // fails here, while {year: 2020} alone falls through to the calendar path with month and day
    // defaulting.
    const bool weekly = f.week || f.day_of_week;
    const bool calendar = f.month || f.day;
    const bool quarterly = f.quarter || f.day_of_quarter;
    if (int(weekly) + int(calendar) + int(quarterly) + int(f.ordinal_day.has_value()) > 1) {
        return invalid("Cannot mix calendar, week, ordinal and quarter date fields");
    }
    // Without a base the year must be given; with a base it defaults to the base's year.
    if (!f.year && !base) return invalid("A date needs the year field");
    if (weekly) {
        // Defaults to the base's week year rather than civil.year, so missing week fields are read
        // in the same numbering as the base's week and day of week.
        const int64_t year = f.year ? *f.year : week_year(*base);
        if (auto ok = check("year", year, -kMaxYear, kMaxYear); !ok) return fail(ok.error());
        const int64_t week = f.week ? *f.week : base ? week_of_year(*base) : 1;
        const int64_t dow = f.day_of_week ? *f.day_of_week : base ? day_of_week(*base) : 1;
        // The upper bound for the week depends on the chosen week year, through
        // weeks_in_week_year.
        if (auto ok = check("week", week, 1, weeks_in_week_year(year)); !ok) return fail(ok.error());
        if (auto ok = check("dayOfWeek", dow, 1, 7); !ok) return fail(ok.error());
        // For example, week 2 with dayOfWeek 3 is the week year's first day + 7 + 2.
        return first_day_of_week_year(year) + (week - 1) * 7 + (dow - 1);
    }
    const int64_t year = f.year ? *f.year : civil.year;
    if (auto ok = check("year", year, -kMaxYear, kMaxYear); !ok) return fail(ok.error());
    if (f.ordinal_day) {
        // The upper bound for ordinalDay is 366 in a leap year and 365 otherwise.
        if (auto ok = check("ordinalDay", *f.ordinal_day, 1, is_leap_year(year) ? 366 : 365); !ok) {
            return fail(ok.error());
        }
        return days_from_civil(year, 1, 1) + *f.ordinal_day - 1;
    }
    if (quarterly) {
        const int64_t quarter = f.quarter ? *f.quarter : base ? quarter_of(civil.month) : 1;
        if (auto ok = check("quarter", quarter, 1, 4); !ok) return fail(ok.error());
        // The default is the base's position within its own quarter, checked against the target
        // quarter. A base of 30 September is day 92 of Q3, so {quarter: 1} on it fails in a
        // non-leap year, where Q1 has 90 days.
        const int64_t day = f.day_of_quarter ? *f.day_of_quarter
                            : base ? *base - quarter_start(civil.year, quarter_of(civil.month)) + 1
                                   : 1;
        const int64_t start = quarter_start(year, quarter);
        // Quarter 4 ends at the next year's 1 January, because quarter_start(year, 5) would ask
        // for month 13.
        const int64_t length = (quarter == 4 ? days_from_civil(year + 1, 1, 1)
                                             : quarter_start(year, quarter + 1)) - start;
        if (auto ok = check("dayOfQuarter", day, 1, length); !ok) return fail(ok.error());
        return start + day - 1;
    }
    const int64_t month = f.month ? *f.month : base ? civil.month : 1;
    if (auto ok = check("month", month, 1, 12); !ok) return fail(ok.error());
    // The default day is checked against the target month, so a base of 31 January with {month: 2}
    // fails on "day".
    const int64_t day = f.day ? *f.day : base ? civil.day : 1;
    if (auto ok = check("day", day, 1, days_in_month(year, static_cast<int>(month))); !ok) {
        return fail(ok.error());
    }
    return days_from_civil(year, static_cast<int>(month), static_cast<int>(day));
}

// The nanoseconds of the day the fields name. Sub-second fields replace the base's fraction,
// or add to it when `add_sub_second` (after truncation, where the base's lower digits are 0).
Result<int64_t> time_of(const Fields& f, std::optional<int64_t> base, bool add_sub_second) {
    // Without a base, hour, minute and second default to 0.
    const int64_t base_seconds = base ? *base / kNanosPerSecond : 0;
    const int64_t hour = f.hour ? *f.hour : base_seconds / 3600;
    const int64_t minute = f.minute ? *f.minute : base_seconds / 60 % 60;
    const int64_t second = f.second ? *f.second : base_seconds % 60;
    if (auto ok = check("hour", hour, 0, 23); !ok) return fail(ok.error());
    if (auto ok = check("minute", minute, 0, 59); !ok) return fail(ok.error());
    if (auto ok = check("second", second, 0, 59); !ok) return fail(ok.error());
    // The base's fraction is kept unchanged unless a sub-second field is given.
    const int64_t base_fraction = base ? *base % kNanosPerSecond : 0;
    int64_t fraction = base_fraction;
    if (f.has_sub_second()) {
        // Missing sub-second fields count as 0. In Construct mode, {millisecond: 5} therefore
        // replaces the base's whole fraction with exactly 5 ms.
        const int64_t ms = f.millisecond.value_or(0);
        const int64_t us = f.microsecond.value_or(0);
        const int64_t ns = f.nanosecond.value_or(0);
        if (auto ok = check("millisecond", ms, 0, 999); !ok) return fail(ok.error());
        if (auto ok = check("microsecond", us, 0, 999'999); !ok) return fail(ok.error());
        if (auto ok = check("nanosecond", ns, 0, 999'999'999); !ok) return fail(ok.error());
        // The fields overlap rather than nest: ms 5 and us 3 give 5,003,000, while ms 999 and us
        // 999,999 sum past one second and fail on the next line. When adding, the base fraction
        // joins the sum.
        fraction = ms * 1'000'000 + us * 1000 + ns + (add_sub_second ? base_fraction : 0);
        if (fraction >= kNanosPerSecond) return out_of_range("nanosecond", fraction);
    }
    // The checks above keep the result within [0, kNanosPerDay).
    return ((hour * 60 + minute) * 60 + second) * kNanosPerSecond + fraction;
}

bool has_date_fields(const Fields& f) {
    return f.year || f.month || f.day || f.week || f.day_of_week || f.ordinal_day || f.quarter ||
           f.day_of_quarter;
}

bool has_time_fields(const Fields& f) {
    return f.hour || f.minute || f.second || f.has_sub_second();
}

// The default-constructed ZoneSpec, used wherever no timezone is given.
const ZoneSpec kUtc{};

// How a map's fields meet the base values: after truncation the timezone replaces the zone
// and sub-second fields add; otherwise a timezone converts a zoned base.
enum class Mode { Construct, AfterTruncate };

// The date base is the date field, or else the datetime field; the time base is the time field, or
// else the datetime field. A datetime field that is a Date thus supplies only its date, and the
// time defaults to midnight.
Result<TemporalValue> from_fields(TemporalType type, const Fields& f, Mode mode) {
    const TemporalValue* date_base = f.date ? f.date : f.datetime;
    const TemporalValue* time_base = f.time ? f.time : f.datetime;
    if (date_base && !date_base->has_date()) return invalid("The date field needs a value with a date");
    if (f.time && !f.time->has_time()) return invalid("The time field needs a value with a time");
    if (time_base && !time_base->has_time()) time_base = nullptr;
    // When both the time and datetime fields carry offsets, the datetime's zone wins because it is
    // assigned second.
    std::optional<ZoneSpec> base_zone;
    if (f.time && f.time->has_offset()) base_zone = zone_of(*f.time);
    if (f.datetime && f.datetime->has_offset()) base_zone = zone_of(*f.datetime);
    // After truncation, a given timezone replaces the base zone: the local fields are reread in
    // the new zone instead of converted into it.
    if (mode == Mode::AfterTruncate && f.timezone) base_zone.reset();

    const bool wants_date = type == TemporalType::Date || type == TemporalType::LocalDateTime ||
                            type == TemporalType::DateTime;
    const bool wants_time = type != TemporalType::Date;
    // A time type rejects date fields and a date base, unless a datetime field is present, in
    // which case only that value's time is used.
    if (!wants_date && (has_date_fields(f) || date_base != nullptr) && !f.datetime) {
        return invalid("A " + std::string(temporal_type_name(type)) + " has no date fields");
    }
    if (!wants_time && has_time_fields(f)) return invalid("A Date has no time fields");
    // A timezone is rejected for local types and Date. The one exception is a Date after
    // truncation, where it is accepted and then ignored, because a Date returns at the end without
    // any zone placement.
    if (f.timezone && (type == TemporalType::LocalTime || type == TemporalType::LocalDateTime ||
                       type == TemporalType::Date)) {
        if (mode != Mode::AfterTruncate || type != TemporalType::Date) {
            return invalid("A " + std::string(temporal_type_name(type)) + " has no time zone");
        }
    }

    // Epoch fields add together, and the millis are floored: epochMillis -1500 gives seconds -2
    // and nanos 500,000,000. Sub-second fields then add to the fraction, with a carry into
    // seconds. All other date and time fields are ignored on this path.
    if (type == TemporalType::DateTime && (f.epoch_seconds || f.epoch_millis)) {
        int64_t seconds = f.epoch_seconds.value_or(0);
        int64_t nanos = 0;
        if (f.epoch_millis) {
            seconds += floor_div(*f.epoch_millis, 1000);
            nanos = floor_mod(*f.epoch_millis, 1000) * 1'000'000;
        }
        // sub carries only the sub-second fields, so time_of returns just the fraction, checked
        // below one second.
        Fields sub;
        sub.millisecond = f.millisecond;
        sub.microsecond = f.microsecond;
        sub.nanosecond = f.nanosecond;
        auto fraction = time_of(sub, std::nullopt, false);
        if (!fraction) return fail(fraction.error());
        nanos += *fraction;
        seconds += nanos / kNanosPerSecond;
        return datetime_at_instant(seconds, nanos % kNanosPerSecond, f.timezone.value_or(kUtc));
    }

    TemporalValue v;
    v.type = type;
    if (wants_date) {
        auto days = date_of(f, date_base ? std::optional(date_base->days) : std::nullopt);
        if (!days) return fail(days.error());
        v.days = *days;
    }
    if (wants_time) {
        auto nanos = time_of(f, time_base ? std::optional(time_base->nanos) : std::nullopt,
                             mode == Mode::AfterTruncate);
        if (!nanos) return fail(nanos.error());
        v.nanos = *nanos;
    }
    // With no base zone, the local fields are placed in the timezone, or in UTC when none is
    // given. With a base zone, they are placed in that zone. If a timezone is also given, the
    // instant is kept and shown in the new zone: 12:00+01:00 with timezone "+03:00" becomes
    // 14:00+03:00.
    if (type == TemporalType::DateTime) {
        if (!base_zone) return datetime_at_local(v.days, v.nanos, f.timezone.value_or(kUtc));
        TemporalValue placed = datetime_at_local(v.days, v.nanos, *base_zone);
        if (!f.timezone) return placed;
        return datetime_at_instant(epoch_seconds_of(placed), placed.nanos % kNanosPerSecond,
                                   *f.timezone);
    }
    if (type == TemporalType::Time) {
        if (!base_zone) return time_at_local(v.nanos, f.timezone.value_or(kUtc), 0);
        const int64_t base_days = f.datetime ? f.datetime->days : 0;
        TemporalValue placed = time_at_local(v.nanos, *base_zone, base_days);
        if (!f.timezone) return placed;
        // A named zone's offset is taken at the base date's start in epoch seconds, or at day 0
        // when the base is not a datetime; a fixed zone uses its offset directly.
        const int32_t target =
            f.timezone->zone ? f.timezone->zone->offset_at(base_days * kSecondsPerDay)
                             : f.timezone->offset;
        // Shifts the wall time by the change in offset and wraps it within the day: 23:30 moving
        // from +01:00 to +03:00 becomes 01:30.
        placed.nanos = floor_mod(placed.nanos + (int64_t{target} - placed.offset) * kNanosPerSecond,
                                 kNanosPerDay);
        placed.offset = target;
        return placed;
    }
    // Dates, local times and local date-times are returned unplaced.
    return v;
}

// Nulls are skipped. Integer amounts go to add_whole and floats to add_fractional. A false return
// from either, or any other kind of value, stops construction with an error.
Result<TemporalValue> duration_from_map(const ValueMap& map) {
    DurationBuilder builder;
    for (const auto& [key, value] : map) {
        if (value.is_null()) continue;
        const std::string unit = lower(key.name());
        if (!DurationBuilder::is_unit(unit)) {
            return invalid("Unknown duration field: " + std::string(key.name()));
        }
        bool known = false;
        if (value.is_int()) {
            known = builder.add_whole(unit, value.int_unchecked());
        } else if (value.is_float()) {
            known = builder.add_fractional(unit, value.float_unchecked());
        } else {
            return invalid("The " + std::string(key.name()) + " field of a duration must be a number");
        }
        if (!known) return invalid("Duration out of range");
    }
    return builder.build();
}

// x as the type: the fields it has, with the rest from the map rules' defaults.
Result<TemporalValue> convert(TemporalType type, const TemporalValue& other) {
    if (other.type == TemporalType::Duration) {
        return invalid("A Duration cannot be converted to a " +
                       std::string(temporal_type_name(type)));
    }
    Fields f;
    if (type == TemporalType::Date) {
        f.date = &other;
    } else if (type == TemporalType::LocalTime || type == TemporalType::Time) {
        f.time = &other;
    } else {
        f.datetime = &other;
    }
    return from_fields(type, f, Mode::Construct);
}

// known is cleared only for a unit not listed here; days is then returned unchanged. floor_mod
// keeps negative years aligned: year -5 truncated to a decade is -10.
int64_t truncate_days(std::string_view unit, int64_t days, bool& known) {
    known = true;
    const CivilDate d = civil_from_days(days);
    auto year_start = [](int64_t year) { return days_from_civil(year, 1, 1); };
    if (unit == "millennium") return year_start(d.year - floor_mod(d.year, 1000));
    if (unit == "century") return year_start(d.year - floor_mod(d.year, 100));
    if (unit == "decade") return year_start(d.year - floor_mod(d.year, 10));
    if (unit == "year") return year_start(d.year);
    if (unit == "weekyear") return first_day_of_week_year(week_year(days));
    if (unit == "quarter") return quarter_start(d.year, quarter_of(d.month));
    if (unit == "month") return days_from_civil(d.year, d.month, 1);
    // Steps back to the day whose day_of_week is 1.
    if (unit == "week") return days - (day_of_week(days) - 1);
    if (unit == "day") return days;
    known = false;
    return days;
}

// "day" is reached here only for values without a date, where it truncates the time to 0. There is
// no "nanosecond" unit, so that unit fails.
std::optional<int64_t> time_unit_nanos(std::string_view unit) {
    if (unit == "day") return kNanosPerDay;
    if (unit == "hour") return 3600 * kNanosPerSecond;
    if (unit == "minute") return 60 * kNanosPerSecond;
    if (unit == "second") return kNanosPerSecond;
    if (unit == "millisecond") return 1'000'000;
    if (unit == "microsecond") return 1000;
    return std::nullopt;
}

}  // namespace

// A string is parsed for every type, before any other check.
Result<TemporalValue> construct_temporal(TemporalType type, const Value& argument) {
    if (argument.is_string()) return parse_temporal(type, argument.text_unchecked());
    if (type == TemporalType::Duration) {
        if (argument.is_map()) return duration_from_map(argument.map_unchecked());
        if (const TemporalValue* t = argument.as_temporal(); t && t->type == TemporalType::Duration) {
            return *t;
        }
        return invalid("duration() takes a string or a map");
    }
    if (argument.is_map()) {
        auto fields = read_fields(argument.map_unchecked());
        if (!fields) return fail(fields.error());
        return from_fields(type, *fields, Mode::Construct);
    }
    if (const TemporalValue* t = argument.as_temporal()) return convert(type, *t);
    // The microseconds are floored, so -1 µs becomes second -1 with 999,999,000 ns.
    if (auto stamp = argument.as_timestamp()) {
        // A timestamp (a Python datetime.datetime) is an instant in UTC.
        const TemporalValue instant = datetime_at_instant(
            floor_div(stamp->micros, 1'000'000), floor_mod(stamp->micros, 1'000'000) * 1000, kUtc);
        return convert(type, instant);
    }
    return invalid(std::string(temporal_type_name(type)) +
                   " values are built from a string, a map or another temporal value");
}

Result<TemporalValue> datetime_from_epoch(int64_t seconds, int64_t nanos) {
    // The nanoseconds must lie in [0, 1e9). The seconds are checked through their truncated day
    // count against the epoch-day limits.
    if (nanos < 0 || nanos >= kNanosPerSecond) return out_of_range("nanosecond", nanos);
    if (seconds / kSecondsPerDay > kMaxEpochDay || seconds / kSecondsPerDay < kMinEpochDay) {
        return out_of_range("epochSeconds", seconds);
    }
    return datetime_at_instant(seconds, nanos, kUtc);
}

Result<TemporalValue> current_temporal(TemporalType type, const Value* argument, bool realtime) {
    ZoneSpec zone = kUtc;
    // A null argument counts as absent and leaves the zone at UTC.
    if (argument && !argument->is_null()) {
        const Value* text = argument;
        if (argument->is_map()) {
            text = nullptr;
            // Only a key matching "timezone" case-insensitively is used, and the last such key
            // wins; a map without one fails below.
            for (const auto& [key, value] : argument->map_unchecked()) {
                if (lower(key.name()) == "timezone") text = &value;
            }
        }
        if (!text || !text->is_string()) return invalid("Expected a time zone");
        auto parsed = parse_zone(text->text_unchecked());
        if (!parsed) return fail(parsed.error());
        zone = *parsed;
    }
    const int64_t nanos = StatementClock::now_nanos(realtime);
    // Floor division splits the clock's nanoseconds so that instants before the epoch stay
    // consistent.
    const TemporalValue moment =
        datetime_at_instant(floor_div(nanos, kNanosPerSecond), floor_mod(nanos, kNanosPerSecond), zone);
    return convert(type, moment);
}

Result<TemporalValue> truncate_temporal(TemporalType type, std::string_view unit_name,
                                        const TemporalValue& value, const ValueMap* map) {
    const std::string unit = lower(unit_name);
    Fields f;
    if (map) {
        auto fields = read_fields(*map);
        if (!fields) return fail(fields.error());
        f = *fields;
    }
    // The truncated value itself supplies the base, so base fields from the map are refused.
    if (f.date || f.time || f.datetime) return invalid("truncate takes no date, time or datetime field");
    TemporalValue cut = value;
    if (value.type == TemporalType::Duration) return invalid("A Duration cannot be truncated");
    bool known = false;
    // A date unit resets the time to midnight as well as cutting the days.
    if (value.has_date()) {
        const int64_t days = truncate_days(unit, value.days, known);
        if (known) {
            cut.days = days;
            cut.nanos = 0;
        }
    }
    const bool time_type = type == TemporalType::LocalTime || type == TemporalType::Time;
    // Time types accept only "day" among the date units, which truncates them to midnight; a Date
    // needs a date unit.
    if ((known && time_type && unit != "day") || (!known && type == TemporalType::Date)) {
        return invalid("Cannot truncate a " + std::string(temporal_type_name(type)) +
                       " to the unit " + std::string(unit_name));
    }
    if (!known) {
        auto step = time_unit_nanos(unit);
        if (!step || !value.has_time()) {
            return invalid("Cannot truncate " + std::string(temporal_type_name(value.type)) +
                           " to the unit " + std::string(unit_name));
        }
        // Rounds down to a multiple of the step: 13:45:30.5 truncated to "hour" gives 13:00.
        cut.nanos = value.nanos - value.nanos % *step;
    }
    if (!value.has_date() && (type == TemporalType::Date || type == TemporalType::LocalDateTime ||
                              type == TemporalType::DateTime)) {
        return invalid("Cannot truncate a value without a date to a " +
                       std::string(temporal_type_name(type)));
    }
    // Date and LocalDateTime pass cut as date and time bases rather than as datetime, so its zone
    // never becomes the base zone. In AfterTruncate mode, a timezone in the map then replaces the
    // zone, and sub-second fields add to the truncated fraction.
    if (type == TemporalType::Date || type == TemporalType::LocalDateTime) {
        f.date = &cut;
        if (type != TemporalType::Date && cut.has_time()) f.time = &cut;
    } else if (type == TemporalType::LocalTime || type == TemporalType::Time) {
        if (!cut.has_time()) return invalid("Cannot truncate a Date to a time");
        f.time = &cut;
    } else {
        f.datetime = &cut;
    }
    return from_fields(type, f, Mode::AfterTruncate);
}

}  // namespace korvane
