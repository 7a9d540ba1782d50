// Temporal values between the engine and Python: dates, times and date-times as the datetime
// module's types (korvane.temporal's subclasses, which keep nanoseconds), durations as
// korvane.Duration. The Python side of the mapping lives in korvane/temporal.py.
#pragma once

#include <optional>

#include "bindings.h"

namespace korvane::python {

// The value of a datetime.date, datetime.time, datetime.timedelta or korvane temporal
// object; nothing for any other object, plain datetime.datetime included (a Timestamp).
std::optional<std::expected<Value, ConversionError>> temporal_from_py(nb::handle object);
nb::object temporal_to_py(const TemporalValue& value);

}  // namespace korvane::python
