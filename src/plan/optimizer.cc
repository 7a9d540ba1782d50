#include "plan/optimizer.h"

#include <algorithm>

namespace korvane::plan {

namespace {

bool contains(const std::vector<VariableId>& set, VariableId id) {
    return std::find(set.begin(), set.end(), id) != set.end();
}

bool all_in(const std::vector<VariableId>& needed, const std::vector<VariableId>& available) {
    return std::all_of(needed.begin(), needed.end(),
                       [&](VariableId id) { return contains(available, id); });
}

void collect_outputs(const LogicalOperator& op, std::vector<VariableId>& out) {
    switch (op.kind()) {
        case OperatorKind::NodeScan: out.push_back(op.as<NodeScanOp>().variable.id); return;
        case OperatorKind::Expand: {
            const auto& expand = op.as<ExpandOp>();
            collect_outputs(op.input(), out);
            if (expand.edge) out.push_back(expand.edge->id);
            if (expand.path) out.push_back(expand.path->id);
            out.push_back(expand.to.id);
            return;
        }
        case OperatorKind::Project:
            for (const auto& p : op.as<ProjectOp>().projections) out.push_back(p.output.id);
            return;
        case OperatorKind::Aggregate:
            for (const auto& key : op.as<AggregateOp>().group_by) out.push_back(key.output.id);
            for (const auto& agg : op.as<AggregateOp>().aggregates) out.push_back(agg.output.id);
            return;
        case OperatorKind::Create:
            collect_outputs(op.input(), out);
            for (const auto& node : op.as<CreateOp>().nodes) out.push_back(node.variable.id);
            for (const auto& edge : op.as<CreateOp>().edges) out.push_back(edge.variable.id);
            return;
        case OperatorKind::Unwind:
            collect_outputs(op.input(), out);
            out.push_back(op.as<UnwindOp>().variable.id);
            return;
        case OperatorKind::Union: collect_outputs(op.input(0), out); return;
        case OperatorKind::Foreach: collect_outputs(op.input(0), out); return;
        case OperatorKind::Merge:
            collect_outputs(op.input(), out);
            for (const auto& node : op.as<MergeOp>().nodes) {
                if (!node.bound) out.push_back(node.variable.id);
            }
            for (const auto& edge : op.as<MergeOp>().edges) out.push_back(edge.variable.id);
            return;
        case OperatorKind::Empty: return;
        default:
            for (const auto& input : op.inputs) collect_outputs(input, out);
            return;
    }
}

LogicalOperator filter_above(LogicalExpression predicate, LogicalOperator op) {
    return make_unary_operator(FilterOp{std::move(predicate)}, std::move(op));
}

}  // namespace

std::vector<VariableId> collect_variables(const LogicalExpression& expression) {
    std::vector<VariableId> ids;
    for_each_variable(expression, [&](const VariableRef& ref) {
        if (!contains(ids, ref.id)) ids.push_back(ref.id);
    });
    return ids;
}

std::vector<VariableId> collect_output_variables(const LogicalOperator& op) {
    std::vector<VariableId> ids;
    collect_outputs(op, ids);
    return ids;
}

LogicalOperator try_push_filter_into(LogicalExpression predicate, LogicalOperator op) {
    auto reads = collect_variables(predicate);
    auto push_into = [&](size_t input) {
        op.inputs[input] = try_push_filter_into(std::move(predicate), std::move(op.inputs[input]));
        return std::move(op);
    };
    switch (op.kind()) {
        case OperatorKind::Filter:  // filters commute
        case OperatorKind::Return: return push_into(0);
        case OperatorKind::Expand:
        case OperatorKind::Project:
            // Only variables that already exist below (a projection passes a variable on
            // under its own id) let the filter through.
            if (all_in(reads, collect_output_variables(op.input()))) return push_into(0);
            return filter_above(std::move(predicate), std::move(op));
        case OperatorKind::Join: {
            // Rows of the optional side of a left join may not be filtered before it.
            if (reads.empty() || op.as<JoinOp>().type == JoinType::Left) break;
            if (all_in(reads, collect_output_variables(op.input(0)))) return push_into(0);
            if (all_in(reads, collect_output_variables(op.input(1)))) return push_into(1);
            break;
        }
        default: break;
    }
    return filter_above(std::move(predicate), std::move(op));
}

LogicalOperator push_filters_down(LogicalOperator op) {
    for (auto& input : op.inputs) input = push_filters_down(std::move(input));
    if (op.kind() != OperatorKind::Filter) return op;
    auto predicate = std::move(op.as<FilterOp>().predicate);
    return try_push_filter_into(std::move(predicate), std::move(op.inputs.front()));
}

void optimize(LogicalPlan& plan) { plan.root = push_filters_down(std::move(plan.root)); }

}  // namespace korvane::plan
