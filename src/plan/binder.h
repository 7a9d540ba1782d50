// Binder: resolves every variable of a logical plan to an id and checks that each reference
// is bound by an operator below it, with the right kind. Fills LogicalPlan::variables and
// the ids in every VariableRef; the plan's shape does not change.
//
// Scoping: scans, expands and node creation introduce variables; Project and Aggregate start
// a new scope holding exactly their outputs (a bare variable projected under its own name
// keeps its id); both sides of a join give a shared name one id; an EXISTS subquery sees the
// variables of the operator it sits in, and reuses their ids when it binds the same name
// (those are listed in the expression's `correlated`).
// Errors are semantic query errors without span, stopping at the first.
#pragma once

#include "common/error.h"
#include "plan/logical_operator.h"

namespace korvane::plan {

Status bind(LogicalPlan& plan);

}  // namespace korvane::plan
