// The name of a value's type in messages: its kind's name ("Int64", "List"), or for a temporal
// value its temporal type ("Date", "Duration").
#pragma once

#include <string_view>

#include "common/value.h"

namespace korvane {

std::string_view value_type_name(const Value& value);

}  // namespace korvane
