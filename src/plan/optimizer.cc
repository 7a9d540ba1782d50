#include "plan/optimizer.h"

#include <algorithm>
#include <optional>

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

using Conjuncts = std::vector<LogicalExpression>;

bool is_conjunction(const LogicalExpression& e) {
    return e.kind == ExpressionKind::Binary && e.binary_op == BinaryOp::And;
}

// The conjuncts of `e`, left to right.
void split_conjuncts(LogicalExpression e, Conjuncts& out) {
    if (!is_conjunction(e)) {
        out.push_back(std::move(e));
        return;
    }
    for (auto& child : e.children) split_conjuncts(std::move(child), out);
}

LogicalOperator filter_above(Conjuncts parts, LogicalOperator op) {
    if (parts.empty()) return op;
    return make_unary_operator(FilterOp{make_conjunction(std::move(parts))}, std::move(op));
}

// The variables an expand binds itself.
bool reads_expand_output(const std::vector<VariableId>& reads, const ExpandOp& expand) {
    return std::any_of(reads.begin(), reads.end(), [&](VariableId id) {
        return id == expand.to.id || (expand.edge && id == expand.edge->id) ||
               (expand.path && id == expand.path->id);
    });
}

// Moves the parts that `sinks` accepts into `down`, keeping the order of both halves.
template <typename Sinks>
Conjuncts take_sinking(Conjuncts& parts, Sinks&& sinks) {
    Conjuncts down;
    Conjuncts stay;
    for (auto& part : parts) (sinks(part) ? down : stay).push_back(std::move(part));
    parts = std::move(stay);
    return down;
}

LogicalOperator place_conjuncts(Conjuncts parts, LogicalOperator op);

// Sinks into input `i` the parts it binds every variable of, unless `blocked` holds for
// their reads; the rest stays in `parts`. The input's variables are listed only when a part
// may sink, so a long chain of expands whose filters read their own edge costs no walk down
// the chain per filter.
template <typename Blocked>
void sink_into_input(Conjuncts& parts, LogicalOperator& op, size_t i, Blocked&& blocked) {
    std::optional<std::vector<VariableId>> available;
    auto down = take_sinking(parts, [&](const LogicalExpression& part) {
        const auto reads = collect_variables(part);
        if (blocked(reads)) return false;
        if (!available) available = collect_output_variables(op.input(i));
        return all_in(reads, *available);
    });
    if (!down.empty()) op.inputs[i] = place_conjuncts(std::move(down), std::move(op.inputs[i]));
}

void sink_into_input(Conjuncts& parts, LogicalOperator& op, size_t i) {
    sink_into_input(parts, op, i, [](const std::vector<VariableId>&) { return false; });
}

// Places conjuncts, written order kept, on or into an already optimised operator. A Filter
// met on the way takes them in after its own, which were placed before.
LogicalOperator place_conjuncts(Conjuncts parts, LogicalOperator op) {
    switch (op.kind()) {
        case OperatorKind::Filter: {
            Conjuncts all;
            split_conjuncts(std::move(op.as<FilterOp>().predicate), all);
            for (auto& part : parts) all.push_back(std::move(part));
            return place_conjuncts(std::move(all), std::move(op.input()));
        }
        case OperatorKind::Return:
            op.inputs[0] = place_conjuncts(std::move(parts), std::move(op.inputs[0]));
            return op;
        case OperatorKind::Expand: {
            const auto& expand = op.as<ExpandOp>();
            sink_into_input(parts, op, 0, [&](const std::vector<VariableId>& reads) {
                return reads_expand_output(reads, expand);
            });
            return filter_above(std::move(parts), std::move(op));
        }
        case OperatorKind::Project:
            // Only variables that already exist below (a projection passes a variable on
            // under its own id) let a conjunct through.
            sink_into_input(parts, op, 0);
            return filter_above(std::move(parts), std::move(op));
        case OperatorKind::Join: {
            // Rows of the optional side of a left join may not be filtered before it, and a
            // conjunct without variables stays above a join.
            if (op.as<JoinOp>().type == JoinType::Left) break;
            auto constant = [](const std::vector<VariableId>& reads) { return reads.empty(); };
            sink_into_input(parts, op, 0, constant);
            sink_into_input(parts, op, 1, constant);
            return filter_above(std::move(parts), std::move(op));
        }
        default: break;
    }
    return filter_above(std::move(parts), std::move(op));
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
    Conjuncts parts;
    split_conjuncts(std::move(predicate), parts);
    return place_conjuncts(std::move(parts), std::move(op));
}

LogicalOperator push_filters_down(LogicalOperator op) {
    for (auto& input : op.inputs) input = push_filters_down(std::move(input));
    if (op.kind() != OperatorKind::Filter) return op;
    // Each conjunct travels alone, so it filters the side that binds what it reads.
    auto predicate = std::move(op.as<FilterOp>().predicate);
    return try_push_filter_into(std::move(predicate), std::move(op.inputs.front()));
}

void optimize(LogicalPlan& plan) { plan.root = push_filters_down(std::move(plan.root)); }

}  // namespace korvane::plan
