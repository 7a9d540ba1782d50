// Key encoding for hash joins, grouping and distinct: each value becomes a tagged byte string,
// so that composite keys hash and compare as one string. Equal encodings mean equal keys by
// kind and content: the integer 1 and the float 1.0 differ, floats compare by bit pattern,
// and values of other kinds (bytes, timestamps, lists, maps) compare by their debug text.
#pragma once

#include <string>

#include "common/value.h"

namespace korvane::exec {

void append_key(std::string& key, const Value& value);

// The value a group key part stands for in results: null, booleans, numbers and strings as
// they are; other kinds as their debug text.
Value group_key_value(const Value& value);

}  // namespace korvane::exec
