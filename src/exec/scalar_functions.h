// The built-in functions that need nothing but their argument values: length/size, exists,
// coalesce, tostring and the conversions. Entity functions (id, type, labels, haslabel) read
// the store and live in the expression evaluator.
#pragma once

#include <span>

#include "exec/value_ops.h"
#include "plan/logical_expression.h"

namespace korvane::exec {

// The result of `function` over its argument cells; no value for a wrong argument count.
Cell apply_scalar_function(plan::FunctionKind function, std::span<const Cell> args);

}  // namespace korvane::exec
