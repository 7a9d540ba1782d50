// The text of temporal values, as toString and the results show them: ISO 8601 dates and times
// ("1984-10-11T12:31:14.645+01:00[Europe/Stockholm]") and durations ("P1Y2M3DT4H5M6.7S").
#pragma once

#include <cstdint>
#include <string>

#include "common/temporal/temporal_value.h"

namespace korvane {

std::string format_temporal(const TemporalValue& value);
// "Z" for zero, else "+01:00", or "+02:05:59" when the offset has seconds.
std::string format_offset(int32_t offset_seconds);

}  // namespace korvane
