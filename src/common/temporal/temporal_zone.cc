/*
 * Turns zone text and local or instant times into DateTime and Time values, and turns values back
 * into instants. A zone is a ZoneSpec: either a fixed offset in seconds east of UTC, or a named
 * TimeZone whose offset depends on the moment. parse_zone tries the fixed-offset syntax first and
 * falls back to a name lookup. The builders ask a named zone for its offset, either at a local
 * time through resolve_local or at an instant through offset_at, and store the zone's name with
 * the value.
 */
#include "common/temporal/temporal_zone.h"

#include <cctype>
#include <optional>

namespace korvane {

namespace {

// Two digits at text[i].
std::optional<int> two_digits(std::string_view text, size_t i) {
    // Fails rather than reading past the end, so callers can probe any index; exactly two ASCII
    // digits are read.
    if (i + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[i])) ||
        !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        return std::nullopt;
    }
    return (text[i] - '0') * 10 + (text[i + 1] - '0');
}

// Accepts "Z"/"z" or a sign, two hour digits, then optionally minutes and seconds, all with colons
// or all without. For example, "+0130" gives 5400, "-01:30:15" gives -5415, while "+01:3015" and
// "+0130:15" fail.
std::optional<int32_t> parse_offset(std::string_view text) {
    if (text == "Z" || text == "z") return 0;
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    const int sign = text[0] == '-' ? -1 : 1;
    auto hours = two_digits(text, 1);
    if (!hours) return std::nullopt;
    int minutes = 0;
    int seconds = 0;
    size_t i = 3;
    // Whether a colon follows the hours decides the form for the rest, so mixed separators are
    // rejected below.
    const bool colons = i < text.size() && text[i] == ':';
    if (i < text.size()) {
        if (colons) ++i;
        auto m = two_digits(text, i);
        if (!m) return std::nullopt;
        minutes = *m;
        i += 2;
        if (i < text.size()) {
            if (colons) {
                if (text[i] != ':') return std::nullopt;
                ++i;
            }
            auto s = two_digits(text, i);
            if (!s) return std::nullopt;
            seconds = *s;
            i += 2;
        }
    }
    // Requiring i to reach the end rejects trailing text such as "+01:30x" or a single stray
    // minute digit.
    if (i != text.size() || *hours > 18 || minutes > 59 || seconds > 59) return std::nullopt;
    const int32_t total = *hours * 3600 + minutes * 60 + seconds;
    // Caps the whole offset at 18 hours, so "+18:00" passes and "+18:00:01" fails even though each
    // field is in range.
    if (total > 18 * 3600) return std::nullopt;
    return sign * total;
}

}  // namespace

// Offsets win over names, so "Z" is always UTC offset zero and never looked up as a zone file.
Result<ZoneSpec> parse_zone(std::string_view text) {
    if (auto offset = parse_offset(text)) return ZoneSpec{*offset, nullptr};
    if (const TimeZone* zone = TimeZone::find(text)) return ZoneSpec{0, zone};
    return fail(Error::invalid_value("Invalid time zone: '" + std::string(text) + "'"));
}

// Only a DateTime whose zone name still resolves gets a named zone. A Time, or a DateTime with no
// or an unknown name, keeps only its stored fixed offset.
ZoneSpec zone_of(const TemporalValue& value) {
    if (value.type == TemporalType::DateTime && !value.zone.empty()) {
        if (const TimeZone* zone = TimeZone::find(value.zone)) return {value.offset, zone};
    }
    return {value.offset, nullptr};
}

// For a named zone, the local time may move. In a gap, days and nanos are rebuilt from the
// corrected local seconds, and the sub-second part of nanos_of_day is carried over unchanged.
TemporalValue datetime_at_local(int64_t days, int64_t nanos_of_day, const ZoneSpec& zone) {
    TemporalValue v;
    v.type = TemporalType::DateTime;
    v.days = days;
    v.nanos = nanos_of_day;
    v.offset = zone.offset;
    if (zone.zone) {
        const int64_t local = days * kSecondsPerDay + nanos_of_day / kNanosPerSecond;
        auto [offset, corrected] = zone.zone->resolve_local(local);
        v.offset = offset;
        v.zone = zone.zone->name();
        // floor_div and floor_mod keep nanos within the day for dates before the epoch, where
        // local seconds are negative.
        v.days = floor_div(corrected, kSecondsPerDay);
        v.nanos = floor_mod(corrected, kSecondsPerDay) * kNanosPerSecond +
                  nanos_of_day % kNanosPerSecond;
    }
    return v;
}

TemporalValue datetime_at_instant(int64_t epoch_seconds, int64_t nanos, const ZoneSpec& zone) {
    // A named zone gives the offset in force at that instant, so no gap or overlap handling is
    // needed in this direction.
    const int32_t offset = zone.zone ? zone.zone->offset_at(epoch_seconds) : zone.offset;
    const int64_t local = epoch_seconds + offset;
    TemporalValue v;
    v.type = TemporalType::DateTime;
    v.days = floor_div(local, kSecondsPerDay);
    // The sub-second nanos are added unchanged after the whole seconds of the day. For example,
    // epoch -1 at offset 0 gives day -1 and 86399 seconds.
    v.nanos = floor_mod(local, kSecondsPerDay) * kNanosPerSecond + nanos;
    v.offset = offset;
    if (zone.zone) v.zone = zone.zone->name();
    return v;
}

// A named zone's offset varies with the date, so a throwaway DateTime on days_for_zone supplies
// it; only the offset is kept, not the day.
TemporalValue time_at_local(int64_t nanos_of_day, const ZoneSpec& zone, int64_t days_for_zone) {
    TemporalValue v;
    v.type = TemporalType::Time;
    v.nanos = nanos_of_day;
    v.offset = zone.zone ? datetime_at_local(days_for_zone, nanos_of_day, zone).offset
                         : zone.offset;
    return v;
}

int64_t epoch_seconds_of(const TemporalValue& v) {
    // For example, 10:00 local at +01:00 gives 09:00Z. Values without an offset subtract nothing,
    // so their local time is read as UTC.
    return v.days * kSecondsPerDay + v.nanos / kNanosPerSecond - (v.has_offset() ? v.offset : 0);
}

// The 128-bit product avoids overflow, since int64 nanoseconds cover only about 292 years either
// side of the epoch.
__int128 epoch_nanos_of(const TemporalValue& v) {
    return static_cast<__int128>(epoch_seconds_of(v)) * kNanosPerSecond + v.nanos % kNanosPerSecond;
}

}  // namespace korvane
