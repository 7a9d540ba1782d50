// Building temporal values: from text, from a map of fields (year, month, day, week,
// dayOfWeek, ordinalDay, quarter, dayOfQuarter, hour ... nanosecond, timezone, and date, time
// or datetime to select fields from other values), from another temporal value, from the
// clock, and by truncating a value to a unit.
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/temporal/temporal_value.h"
#include "common/value.h"

namespace korvane {

// date(x), localtime(x), time(x), localdatetime(x), datetime(x), duration(x) for a string, a
// map, a temporal value or a timestamp (an instant in UTC) x; a duration only from a string or
// a map.
Result<TemporalValue> construct_temporal(TemporalType type, const Value& argument);
// The current moment as the type: the statement's (see StatementClock), or the system's
// when `realtime`. The argument, when given, is a zone name or offset, or a map with a
// timezone entry; UTC otherwise.
Result<TemporalValue> current_temporal(TemporalType type, const Value* argument,
                                       bool realtime = false);
// A date-time at an instant given in seconds and nanoseconds since the epoch, in UTC.
Result<TemporalValue> datetime_from_epoch(int64_t seconds, int64_t nanos);
// date.truncate(unit, value, fields) and its kin for the other types: the value taken as the
// type, cut down to the unit ("millennium", "century", "decade", "year", "weekYear",
// "quarter", "month", "week", "day", "hour", "minute", "second", "millisecond",
// "microsecond"), then the fields applied (a timezone entry replaces the zone).
Result<TemporalValue> truncate_temporal(TemporalType type, std::string_view unit,
                                        const TemporalValue& value, const ValueMap* fields);

}  // namespace korvane
