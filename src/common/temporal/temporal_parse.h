// Reading temporal values from ISO 8601 text: dates ("2015-07-21", "2015W30-2", "2015-202",
// "+999999999-12-31"), times ("21:40:32.142", "214032"), offsets and zones
// ("+01:00", "Z", "[Europe/Stockholm]") and durations ("P1Y2M3DT4H5M6.5S", "PT-1.5S").
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/temporal/temporal_value.h"

namespace korvane {

// The text as a value of the type; a DateTime or Time without an offset is in UTC.
Result<TemporalValue> parse_temporal(TemporalType type, std::string_view text);

}  // namespace korvane
