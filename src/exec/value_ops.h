// The value semantics of query expressions: equality, ordering, arithmetic, and the orders
// used by sorting and by min/max. "No value" (an expression that cannot be computed) is an
// empty optional; it is distinct from Null.
#pragma once

#include <optional>

#include "common/value.h"
#include "exec/physical_expression.h"

namespace korvane::exec {

using Cell = std::optional<Value>;

// Null equals only Null; numbers compare across integer and float within machine epsilon;
// strings by bytes; booleans by value; every other pairing (bytes, timestamps, lists, maps
// included) is unequal.
bool values_equal(const Value& a, const Value& b);

// -1, 0 or 1 for ordered pairs (numbers, strings); nothing for unordered ones.
std::optional<int> compare_for_predicate(const Value& a, const Value& b);

// Eq .. Pow and the string operators; In and Regex are the evaluator's.
Cell apply_binary(BinaryKind op, const Value& a, const Value& b);
Cell apply_unary(UnaryKind op, const Cell& operand);

// Sort order of two non-null values: false before true, numbers numerically (NaN equal),
// strings bytewise; other pairings equal.
int compare_for_sort(const Value& a, const Value& b);
// Whether `a` orders strictly before `b` for min and max (unordered pairs never do).
bool orders_before(const Value& a, const Value& b);

}  // namespace korvane::exec
