// Key encoding for hash joins, grouping and distinct: each value becomes a tagged byte string,
// so that composite keys hash and compare as one string. Equal encodings mean equivalent
// values in the sense of value_semantics.h: 1 and 1.0 encode alike, NaN like NaN, null like
// null, lists and maps element by element.
#pragma once

#include <string>

#include "common/value.h"
#include "exec/value_vector.h"

namespace korvane::exec {

void append_key(std::string& key, const Value& value);
// The same for the value at `row` of a column, read in place (no copy of boxed values);
// entity identifiers encode like the Node and Edge references they stand for.
void append_key(std::string& key, const ValueVector& column, size_t row);

// The value a group key part stands for in results: the value itself.
inline const Value& group_key_value(const Value& value) { return value; }

}  // namespace korvane::exec
