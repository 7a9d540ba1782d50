// Constant folding for the expressions that must be known before execution (SKIP, LIMIT).
#pragma once

#include <optional>

#include "common/value.h"
#include "plan/logical_expression.h"

namespace korvane::plan {

// The value of an expression built only from literals, lists, negation and arithmetic;
// nothing when it reads a variable or a parameter, or when integer arithmetic overflows or
// divides by zero. Integer and float operands mix as floats.
std::optional<Value> fold_constant(const LogicalExpression& expression);

}  // namespace korvane::plan
