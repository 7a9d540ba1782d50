/*
 * Reads one named component from a temporal value, matching names case-insensitively. Durations
 * are looked up in duration_field. Other values try the date, time, zone and epoch groups in that
 * order, each only when the value has that part, and the first group that knows the name supplies
 * the result. A name no group knows yields an error naming the field and the value's type.
 */
#include "common/temporal/temporal_fields.h"

#include <cctype>
#include <optional>
#include <string>

#include "common/temporal/temporal_format.h"
#include "common/temporal/temporal_zone.h"

namespace korvane {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<Value> date_field(int64_t days, const std::string& name) {
    const CivilDate d = civil_from_days(days);
    const int quarter = (d.month - 1) / 3 + 1;
    if (name == "year") return Value(d.year);
    if (name == "quarter") return Value(int64_t{quarter});
    if (name == "month") return Value(int64_t{d.month});
    if (name == "week") return Value(int64_t{week_of_year(days)});
    if (name == "weekyear") return Value(week_year(days));
    if (name == "day") return Value(int64_t{d.day});
    // Both the ordinal and the quarter day are offsets from the start of the year or quarter,
    // counted from 1.
    if (name == "ordinalday") return Value(days - days_from_civil(d.year, 1, 1) + 1);
    // "weekday" is accepted as an alias of "dayofweek".
    if (name == "dayofweek" || name == "weekday") return Value(int64_t{day_of_week(days)});
    if (name == "dayofquarter") {
        return Value(days - days_from_civil(d.year, (quarter - 1) * 3 + 1, 1) + 1);
    }
    return std::nullopt;
}

// The nanoseconds of the day are split into whole seconds and a fraction; each larger unit
// truncates.
std::optional<Value> time_field(int64_t nanos, const std::string& name) {
    const int64_t seconds = nanos / kNanosPerSecond;
    const int64_t fraction = nanos % kNanosPerSecond;
    if (name == "hour") return Value(seconds / 3600);
    if (name == "minute") return Value(seconds / 60 % 60);
    if (name == "second") return Value(seconds % 60);
    if (name == "millisecond") return Value(fraction / 1'000'000);
    if (name == "microsecond") return Value(fraction / 1000);
    if (name == "nanosecond") return Value(fraction);
    return std::nullopt;
}

std::optional<Value> zone_field(const TemporalValue& v, const std::string& name) {
    // The zone's name when there is one, otherwise the formatted offset.
    if (name == "timezone") return Value(v.zone.empty() ? format_offset(v.offset) : v.zone);
    if (name == "offset") return Value(format_offset(v.offset));
    // Integer division truncates toward zero, so an offset of -90 s gives -1 minute.
    if (name == "offsetminutes") return Value(int64_t{v.offset / 60});
    if (name == "offsetseconds") return Value(int64_t{v.offset});
    return std::nullopt;
}

std::optional<Value> epoch_field(const TemporalValue& v, const std::string& name) {
    if (name == "epochseconds") return Value(epoch_seconds_of(v));
    // Floors rather than truncates: an instant 1 ns before the epoch gives -1 ms, not 0.
    if (name == "epochmillis") {
        return Value(static_cast<int64_t>(epoch_nanos_of(v) / 1'000'000 -
                                          (epoch_nanos_of(v) % 1'000'000 < 0 ? 1 : 0)));
    }
    return std::nullopt;
}

// Totals such as "years" and "hours" come from a single component by truncating division, so
// "hours" ignores days. The "…of…" names are remainders with the sign of C++ %, so months -14
// gives monthsOfYear -2.
std::optional<Value> duration_field(const TemporalValue& d, const std::string& name) {
    const __int128 nanos = duration_nanos(d);
    auto whole = [](__int128 v) { return Value(static_cast<int64_t>(v)); };
    if (name == "years") return Value(d.months / 12);
    if (name == "quarters") return Value(d.months / 3);
    if (name == "months") return Value(d.months);
    if (name == "weeks") return Value(d.days / 7);
    if (name == "days") return Value(d.days);
    if (name == "hours") return Value(d.seconds / 3600);
    if (name == "minutes") return Value(d.seconds / 60);
    if (name == "seconds") return Value(d.seconds);
    // The sub-second totals come from the whole duration's nanoseconds and are floored like
    // epochMillis, then narrowed to int64 by whole.
    if (name == "milliseconds") return whole(nanos / 1'000'000 - (nanos % 1'000'000 < 0 ? 1 : 0));
    if (name == "microseconds") return whole(nanos / 1000 - (nanos % 1000 < 0 ? 1 : 0));
    if (name == "nanoseconds") return whole(nanos);
    if (name == "quartersofyear") return Value(d.months / 3 % 4);
    if (name == "monthsofquarter") return Value(d.months % 3);
    if (name == "monthsofyear") return Value(d.months % 12);
    if (name == "daysofweek") return Value(d.days % 7);
    if (name == "minutesofhour") return Value(d.seconds / 60 % 60);
    if (name == "secondsofminute") return Value(d.seconds % 60);
    if (name == "millisecondsofsecond") return Value(d.nanos / 1'000'000);
    if (name == "microsecondsofsecond") return Value(d.nanos / 1000);
    if (name == "nanosecondsofsecond") return Value(d.nanos);
    return std::nullopt;
}

}  // namespace

Result<Value> temporal_field(const TemporalValue& v, std::string_view field) {
    const std::string name = lower(field);
    std::optional<Value> found;
    if (v.type == TemporalType::Duration) {
        found = duration_field(v, name);
    } else {
        if (v.has_date()) found = date_field(v.days, name);
        if (!found && v.has_time()) found = time_field(v.nanos, name);
        if (!found && v.has_offset()) found = zone_field(v, name);
        if (!found && v.type == TemporalType::DateTime) found = epoch_field(v, name);
    }
    if (!found) {
        return fail(Error::invalid_value("No such field: " + std::string(field) + " of a " +
                                         std::string(temporal_type_name(v.type))));
    }
    return *found;
}

}  // namespace korvane
