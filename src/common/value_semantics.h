// The one definition of how query values compare: equality (three-valued), the order of
// comparison operators, the global order of ORDER BY, and the equivalence and hash that
// grouping, DISTINCT and joins use. Integers and floats compare by numeric value everywhere
// (1 = 1.0, and they group as one); lists compare element-wise and maps key-wise;
// timestamps by instant; bytes byte-wise. Null is the absent value of openCypher.
#pragma once

#include <cstddef>
#include <optional>

#include "common/value.h"

namespace korvane {

// `a = b`: nothing (null) when either side is null or a null inside a list or map decides;
// false for values of different kinds; NaN equals nothing.
std::optional<bool> equals(const Value& a, const Value& b);

// The order `<` and friends use: -1, 0 or 1 for two values of one orderable kind (numbers,
// strings, booleans, timestamps, bytes, lists of those); nothing when the pair is not
// comparable or involves null or NaN, which makes the comparison null (or false for NaN,
// see comparison_is_false).
std::optional<int> compare(const Value& a, const Value& b);
// True when a comparison of a and b is false rather than null: a NaN against a number.
bool comparison_is_false(const Value& a, const Value& b);

// ORDER BY's total order across kinds, ascending: maps, nodes, edges, lists, paths, temporal values,
// timestamps, strings, bytes, booleans, numbers (NaN after them), null last. Within a kind as `compare`.
int order(const Value& a, const Value& b);

// Grouping and DISTINCT: null is equivalent to null and NaN to NaN; otherwise as `equals`.
bool equivalent(const Value& a, const Value& b);
// A hash consistent with `equivalent` (1 and 1.0 hash alike).
size_t hash_value(const Value& v);

}  // namespace korvane
