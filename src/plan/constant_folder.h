// Constant folding for the expressions that must be known before execution (SKIP, LIMIT).
#pragma once

#include <optional>

#include "common/value.h"
#include "plan/logical_expression.h"

namespace korvane::plan {

// The value of an expression built only from literals, lists, negation, arithmetic and
// scalar functions;
// nothing when it reads a variable or a parameter, or when integer arithmetic overflows or
// divides by zero. Integer and float operands mix as floats.
std::optional<Value> fold_constant(const LogicalExpression& expression);
// A deterministic scalar function call over constants, evaluated by the registry's evaluator.
std::optional<Value> fold_function(const LogicalExpression& call);

}  // namespace korvane::plan
