// The components of temporal values that `value.name` reads: d.year, t.hour, dt.epochSeconds,
// dt.timezone, dur.days, dur.nanosecondsOfSecond and the rest. Names are case-insensitive.
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/temporal/temporal_value.h"
#include "common/value.h"

namespace korvane {

// The component, or an error naming the field when the value has no such component.
Result<Value> temporal_field(const TemporalValue& value, std::string_view name);

}  // namespace korvane
