// The temporal functions of the registry: the constructors date, localtime, time,
// localdatetime, datetime and duration, their clock forms (date.transaction(), ...), the
// truncate forms (date.truncate(unit, value, fields)), datetime.fromepoch(millis) and
// duration.between, inMonths, inDays and inSeconds.
#pragma once

#include <span>
#include <string_view>

#include "common/function_registry.h"
#include "common/value.h"

namespace korvane::functions {

// Case-insensitive; null when no temporal function has this name.
const FunctionInfo* find_temporal_function(std::string_view name);
// Whether the call reads the clock afresh each time (the .realtime forms), so that it must not
// be computed ahead of time. The other clock forms read it once per statement: computed as
// constants when the statement is planned, every call of one statement sees the same moment.
bool reads_clock(std::string_view name, std::span<const Value> args);

}  // namespace korvane::functions
