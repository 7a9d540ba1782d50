// Optimizer: filter push-down over a bound plan. Each conjunct of a Filter moves towards the
// scans as far as its variables allow; a conjunct never moves below the operator that
// introduces a variable it reads (for EXISTS, the outer variables the subquery reads).
// Conjuncts that meet at one place form one Filter again, in their written order. Nothing
// else changes.
#pragma once

#include <vector>

#include "plan/logical_operator.h"

namespace korvane::plan {

void optimize(LogicalPlan& plan);

// The rewrite itself, consuming the operator tree.
LogicalOperator push_filters_down(LogicalOperator op);
// Places one predicate on or into an already optimised operator.
LogicalOperator try_push_filter_into(LogicalExpression predicate, LogicalOperator op);

// Ids of the variables an expression reads, and of those an operator's rows carry.
std::vector<VariableId> collect_variables(const LogicalExpression& expression);
std::vector<VariableId> collect_output_variables(const LogicalOperator& op);

}  // namespace korvane::plan
