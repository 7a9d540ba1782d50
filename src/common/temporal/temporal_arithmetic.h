// Temporal arithmetic: a temporal value plus or minus a duration, durations added, scaled and
// divided, and the duration between two temporal values (duration.between and its inMonths,
// inDays and inSeconds forms).
#pragma once

#include <optional>

#include "common/error.h"
#include "common/temporal/temporal_value.h"
#include "common/value.h"

namespace korvane {

enum class TemporalOp : uint8_t { Add, Sub, Mul, Div };

// `a op b` when either side is temporal: the result, an error (out of range), or nothing
// when the operator does not apply to this pairing, which the caller reports as a type error.
std::optional<Result<Value>> temporal_arithmetic(TemporalOp op, const Value& a, const Value& b);

// t + d (sign 1) or t - d (sign -1): calendar months first, then days, then the time.
Result<TemporalValue> add_duration(const TemporalValue& t, const TemporalValue& d, int sign);
TemporalValue negate_duration(const TemporalValue& d);

enum class BetweenUnit : uint8_t { All, Months, Days, Seconds };
// The duration from a to b in whole months, then days, then the rest; or in one unit only.
// A value without a date borrows the other's date, and a local value the other's zone.
Result<TemporalValue> duration_between(const TemporalValue& a, const TemporalValue& b,
                                       BetweenUnit unit);

}  // namespace korvane
