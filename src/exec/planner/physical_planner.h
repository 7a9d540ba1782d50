// PhysicalPlanner: turns a bound, optimised logical plan into a tree of execution operators.
// Variables become column positions (one column per variable id), property names become key
// ids and label and edge type names become dictionary ids, all here, once; a name absent
// from the store's dictionaries matches nothing.
//
// One file per operator family (plan_*.cc), like the operators. Beyond one operator per
// logical operator it fuses two shapes: count() directly over an expand counts edges instead
// of producing rows, and ORDER BY under LIMIT keeps a bounded heap of SKIP + LIMIT rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/logical_type.h"
#include "exec/physical_operator.h"
#include "exec/plan_profile.h"
#include "plan/logical_operator.h"

namespace korvane::exec {

struct PhysicalPlan {
    OperatorPtr root;
    std::vector<std::string> column_names;
    std::vector<LogicalType> column_types;  // Node and Edge for identifier columns
};

// Parameters must have been substituted. `context` must outlive the returned operators.
// With a profile, every operator is listed in it with its estimated rows, and counts its rows
// and time into it as it runs.
Result<PhysicalPlan> plan_physical(const plan::LogicalPlan& plan, const ExecContext& context,
                                   std::shared_ptr<PlanProfile> profile = nullptr);

}  // namespace korvane::exec
