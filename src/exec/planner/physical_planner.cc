/*
 * Turns a logical plan into a physical one by dispatching each logical operator kind to its
 * planning routine and then naming the result's columns. plan_physical runs register_written_names
 * over the whole plan before a Planner is built. It then plans from the root and takes the column
 * types from the planned columns. Column names come from the topmost Return when there is one, and
 * otherwise from the planned columns.
 */
#include "exec/planner/physical_planner.h"

#include "exec/planner/planner.h"
#include "exec/planner/written_names.h"
#include "exec/single_row_operator.h"

namespace korvane::exec {

using namespace plan;

// Skip and Limit share one routine, and Sort is planned with no bound (std::nullopt). Argument
// needs nothing from the operator.
Result<Planned> Planner::plan_operator(const LogicalOperator& op) {
    switch (op.kind()) {
        case OperatorKind::Empty: return Planned{std::make_unique<SingleRowOperator>(), {}};
        case OperatorKind::NodeScan: return plan_scan(op.as<NodeScanOp>());
        case OperatorKind::Expand: return plan_expand(op);
        case OperatorKind::Filter: return plan_filter(op);
        case OperatorKind::Project: return plan_project(op);
        case OperatorKind::Join: return plan_join(op);
        case OperatorKind::Aggregate: return plan_aggregate(op);
        case OperatorKind::Sort: return plan_sort(op, std::nullopt);
        case OperatorKind::Skip:
        case OperatorKind::Limit: return plan_skip_limit(op);
        case OperatorKind::Distinct: return plan_distinct(op);
        case OperatorKind::Return: return plan_return(op);
        case OperatorKind::Create: return plan_create(op);
        case OperatorKind::DeleteNode: return plan_delete(op);
        case OperatorKind::Unwind: return plan_unwind(op);
        case OperatorKind::Union: return plan_union(op);
        case OperatorKind::Set: return plan_set(op);
        case OperatorKind::Delete: return plan_delete_clause(op);
        case OperatorKind::Merge: return plan_merge(op);
        case OperatorKind::Foreach: return plan_foreach(op);
        case OperatorKind::Argument: return plan_argument();
    }
    // Reached only when kind() holds a value that none of the cases above list.
    return fail(Error::internal("Unsupported operator: " + render_line(op)));
}

namespace {

// The result's column names: the first Return's (below a union, its first part's).
std::vector<std::string> output_names(const LogicalPlan& plan, const PlannedColumns& columns) {
    const LogicalOperator* op = &plan.root;
    // Distinct and Union are stepped through by their first input. For `RETURN a UNION RETURN b`,
    // the names therefore come from the first part's Return.
    while (op->kind() == OperatorKind::Distinct || op->kind() == OperatorKind::Union) {
        op = &op->input(0);
    }
    if (op->kind() == OperatorKind::Return) {
        std::vector<std::string> names;
        for (const auto& item : op->as<ReturnOp>().items) names.push_back(item.column);
        return names;
    }
    // A plan that ends in a node delete with no Return yields the single column deleted_count.
    if (op->kind() == OperatorKind::DeleteNode) return {"deleted_count"};
    std::vector<std::string> names;
    for (const auto& column : columns) {
        // A column id past the end of the plan's variable table has no variable name, so it is
        // called "expr".
        names.push_back(column.id < plan.variables.size() ? plan.variables[column.id].name : "expr");
    }
    return names;
}

}  // namespace

Result<PhysicalPlan> plan_physical(const LogicalPlan& plan, const ExecContext& context,
                                   std::shared_ptr<PlanProfile> profile) {
    register_written_names(plan.root, context.store);
    Planner planner(plan, context, std::move(profile));
    auto planned = planner.plan(plan.root);
    // A planning error is passed on as it is, and no partial plan is returned.
    if (!planned) return fail(planned.error());
    PhysicalPlan result;
    result.column_names = output_names(plan, planned->columns);
    result.column_types = types_of(planned->columns);
    result.root = std::move(planned->op);
    return result;
}

}  // namespace korvane::exec
