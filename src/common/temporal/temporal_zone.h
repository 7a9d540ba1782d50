// Placing temporal values in time: zones given as offsets or names, date-times built from a
// local date and time or from an instant, and the instant a value stands for.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "common/temporal/temporal_value.h"
#include "common/temporal/time_zone.h"

namespace korvane {

// A fixed offset (zone null) or a named zone.
struct ZoneSpec {
    int32_t offset = 0;
    const TimeZone* zone = nullptr;
};

// "Z", "+01:00", "-0130", "+01", "+02:05:59" or a zone name such as "Europe/Stockholm".
Result<ZoneSpec> parse_zone(std::string_view text);
// The zone a Time or DateTime carries.
ZoneSpec zone_of(const TemporalValue& value);

// A DateTime at a local date and time of the zone (a named zone picks its offset there).
TemporalValue datetime_at_local(int64_t days, int64_t nanos_of_day, const ZoneSpec& zone);
// A DateTime at an instant given as seconds and nanoseconds since 1970-01-01T00:00Z.
TemporalValue datetime_at_instant(int64_t epoch_seconds, int64_t nanos, const ZoneSpec& zone);
// A Time at a local time with the zone's offset; a named zone takes its offset at the date.
TemporalValue time_at_local(int64_t nanos_of_day, const ZoneSpec& zone, int64_t days_for_zone);

// Seconds since 1970-01-01T00:00Z of a DateTime (its local time minus its offset); for local
// values the local time read as UTC.
int64_t epoch_seconds_of(const TemporalValue& value);
// Nanoseconds since the epoch, as above.
__int128 epoch_nanos_of(const TemporalValue& value);

}  // namespace korvane
