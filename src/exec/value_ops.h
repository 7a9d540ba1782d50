// The operators of query expressions over single values: comparison, boolean logic (three-
// valued), arithmetic (overflow and division by zero are errors, floats follow IEEE 754),
// string and list operators. Comparison and equality come from common/value_semantics.h.
// "No value" (an expression that cannot be computed) is an empty optional; the operators
// read it as null.
#pragma once

#include <optional>

#include "common/error.h"
#include "common/value.h"
#include "exec/physical_expression.h"

namespace korvane::exec {

using Cell = std::optional<Value>;

// `a = b` with nulls: true only when equal and known.
bool values_equal(const Value& a, const Value& b);

// Eq .. Regex but In and Regex, which the evaluator owns. Null operands give null (but
// `false AND null` is false and `true OR null` true).
Result<Cell> apply_binary(BinaryKind op, const Value& a, const Value& b);
Result<Cell> apply_unary(UnaryKind op, const Cell& operand);
// `item IN list`: true when an element equals it, null when no element does but one
// comparison was null.
Result<Cell> in_list(const Value& item, const Value& list);

// Sort order of two values: ORDER BY's total order (nulls last).
int compare_for_sort(const Value& a, const Value& b);
// Whether `a` orders strictly before `b` for min and max.
bool orders_before(const Value& a, const Value& b);

}  // namespace korvane::exec
