// The Planner's projection part: filter, project, aggregate, distinct, return, unwind.
#include <optional>
#include <unordered_map>

#include "exec/aggregate_operator.h"
#include "exec/distinct_operator.h"
#include "exec/filter_operator.h"
#include "exec/planner/planner.h"
#include "exec/project_operator.h"
#include "exec/unwind_operator.h"

namespace korvane::exec {

using namespace plan;

namespace {

// The input's variables by column, built when a projection lists many items (a CREATE of
// thousands of patterns returns every entity it made), so that each item is found at once.
class ColumnPositions {
public:
    // The map is built only when there are at least kIndexFrom items. With fewer items the map
    // stays empty, so of() finds nothing and every item goes through compile(). For duplicate ids,
    // emplace keeps the first position.
    ColumnPositions(const PlannedColumns& columns, size_t items) : columns_(columns) {
        if (items < kIndexFrom) return;
        for (size_t i = 0; i < columns.size(); ++i) positions_.emplace(columns[i].id, i);
    }
    // The column an item that is a bare variable reads; none otherwise or when not indexed.
    std::optional<size_t> of(const LogicalExpression& e) const {
        // Only a bare variable can be answered from the map. Any other expression falls back to
        // compile() in the caller.
        if (e.kind != ExpressionKind::Variable) return std::nullopt;
        auto it = positions_.find(e.variable.id);
        if (it == positions_.end()) return std::nullopt;
        return it->second;
    }
    // A direct read of the input column, tagged with the entity kind derived from that column's
    // planned type.
    PhysicalExpr column(size_t position) const {
        return PhysicalExpr::make_column(position, entity_of(columns_[position].type));
    }

private:
    // Below this many items a linear lookup in compile() is cheap enough, so no map is built.
    static constexpr size_t kIndexFrom = 32;
    // A reference, not a copy: a ColumnPositions must not outlive the columns it was built from.
    // Both callers keep it local while the input is alive.
    const PlannedColumns& columns_;
    std::unordered_map<VariableId, size_t> positions_;  // the first column of each variable
};

}  // namespace

// The seek planners are tried in order. The first that returns a result, whether success or error,
// is returned as is. Only if none applies is the input planned and wrapped in a FilterOperator,
// with columns unchanged.
Result<Planned> Planner::plan_filter(const LogicalOperator& op) {
    if (auto seek = plan_id_seek(op)) return std::move(*seek);
    if (auto seek = try_plan_node_seek(op)) return std::move(*seek);
    if (auto seek = plan_edge_seek(op)) return std::move(*seek);
    auto input = plan(op.input());
    if (!input) return input;
    auto predicate = compile(op.as<FilterOp>().predicate, input->columns);
    if (!predicate) return fail(predicate.error());
    input->op = std::make_unique<FilterOperator>(context_, std::move(input->op),
                                                 std::move(*predicate));
    return input;
}

// Deduplicates whole rows; the columns are the input's.
Result<Planned> Planner::plan_distinct(const LogicalOperator& op) {
    auto input = plan(op.input());
    if (!input) return input;
    input->op = std::make_unique<DistinctOperator>(std::move(input->op));
    return input;
}

// The unwound variable gets a new, always nullable column at the end of the input's columns.
Result<Planned> Planner::plan_unwind(const LogicalOperator& op) {
    const auto& unwind = op.as<UnwindOp>();
    auto input = plan(op.input());
    if (!input) return input;
    auto list = compile(unwind.list, input->columns);
    if (!list) return fail(list.error());
    PlannedColumns columns = input->columns;
    // Unwinding a walk's list or collected nodes or edges gives nodes or edges.
    columns.push_back({unwind.variable.id, list_element_type(unwind.list, input->columns), true});
    auto unwinder = std::make_unique<UnwindOperator>(context_, std::move(input->op),
                                                     std::move(*list), types_of(columns));
    return Planned{std::move(unwinder), std::move(columns)};
}

// A bare variable found through ColumnPositions keeps the input column's type and nullability. Any
// other item is compiled and typed by projected_type. It is nullable unless it compiled to a plain
// column read, in which case it inherits that column's nullability.
Result<Planned> Planner::plan_project(const LogicalOperator& op) {
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<PhysicalExpr> projections;
    PlannedColumns columns;
    const auto& items = op.as<ProjectOp>().projections;
    const ColumnPositions positions(input->columns, items.size());
    for (const auto& projection : items) {
        if (auto position = positions.of(projection.expression)) {
            const PlannedColumn& read = input->columns[*position];
            projections.push_back(positions.column(*position));
            columns.push_back({projection.output.id, read.type, read.nullable});
            continue;
        }
        auto compiled = compile(projection.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        LogicalType type = projected_type(projection.expression, input->columns);
        bool nullable = true;
        // For example, with few items `RETURN n` compiles to a column read. The output then stays
        // non-null when n's column is non-null.
        if (compiled->kind == ExprKind::Column) nullable = input->columns[compiled->column].nullable;
        projections.push_back(std::move(*compiled));
        columns.push_back({projection.output.id, type, nullable});
    }
    auto project = std::make_unique<ProjectOperator>(context_, std::move(input->op),
                                                           std::move(projections),
                                                           types_of(columns));
    return Planned{std::move(project), std::move(columns)};
}

Result<Planned> Planner::plan_aggregate(const LogicalOperator& op) {
    const auto& aggregate = op.as<AggregateOp>();
    // count() or count(v) of a variable the expand binds: every expanded row or walk counts.
    if (aggregate.group_by.empty() && aggregate.aggregates.size() == 1 &&
        op.input().kind() == OperatorKind::Expand) {
        const auto& only = aggregate.aggregates[0];
        const auto& expand = op.input().as<ExpandOp>();
        // In a subquery the expand may reach a node or edge the enclosing row binds: its
        // rows then need a check against it, so they are counted one by one.
        auto bound_outside = [&](const std::optional<VariableRef>& v) {
            return outer_ && v && outer_->slot_of(v->id).has_value();
        };
        // Every condition is needed for the count to equal the number of expanded rows. There must
        // be an all-paths search with no path variable, and no distinct-in-group check on a
        // variable-length expand. Neither end may be bound by an enclosing row, and the aggregate
        // must be a plain count(). Its argument, if any, must be the expand's target node or edge
        // variable, which is never null on an expanded row. So count(r) over (a)-[r]->(b)
        // qualifies, while count(a) or count(DISTINCT b) does not.
        bool counts_rows =
            expand.search == PathSearch::All && !expand.path &&
            !(expand.distinct_in_group && expand.length) &&
            !bound_outside(expand.to) &&
            !bound_outside(expand.edge) && only.function == FunctionKind::Count &&
            !only.distinct &&
            (!only.argument || (only.argument->kind == ExpressionKind::Variable &&
                                (only.argument->variable.id == expand.to.id ||
                                 (expand.edge && only.argument->variable.id == expand.edge->id))));
        if (counts_rows) {
            auto counted = plan_count_expand(op.input());
            if (!counted) return counted;
            // plan_count_expand returns no columns; the single non-null Int64 output column is set
            // here.
            counted->columns = {{only.output.id, LogicalType::Kind::Int64, false}};
            return counted;
        }
    }
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<PhysicalExpr> group_by;
    PlannedColumns columns;
    for (const auto& key : aggregate.group_by) {
        auto compiled = compile(key.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        group_by.push_back(std::move(*compiled));
        // Grouping key columns are always marked nullable.
        columns.push_back({key.output.id, projected_type(key.expression, input->columns), true});
    }
    std::vector<AggregateSpec> specs;
    for (const auto& agg : aggregate.aggregates) {
        AggregateSpec spec;
        spec.distinct = agg.distinct;
        spec.span = agg.span;
        // Any is the default. Sum, Avg, PercentileDisc, Min and Max keep it unless the entity
        // check below narrows it.
        LogicalType type = LogicalType::Kind::Any;
        switch (agg.function) {
            case FunctionKind::Count:
                spec.function = agg.argument ? AggregateFunction::CountNonNull
                                             : AggregateFunction::CountRows;
                type = LogicalType::Kind::Int64;
                break;
            case FunctionKind::Sum: spec.function = AggregateFunction::Sum; break;
            // A float, or a duration for durations.
            case FunctionKind::Avg: spec.function = AggregateFunction::Avg; break;
            case FunctionKind::StDev:
            case FunctionKind::StDevP:
                spec.function = agg.function == FunctionKind::StDev
                                    ? AggregateFunction::StDev
                                    : AggregateFunction::StDevP;
                type = LogicalType::Kind::Float64;
                break;
            case FunctionKind::PercentileCont:
                spec.function = AggregateFunction::PercentileCont;
                type = LogicalType::Kind::Float64;
                break;
            case FunctionKind::PercentileDisc:
                spec.function = AggregateFunction::PercentileDisc;
                break;
            case FunctionKind::Min: spec.function = AggregateFunction::Min; break;
            case FunctionKind::Max: spec.function = AggregateFunction::Max; break;
            // Every other function kind is planned as a collect. Without an argument its type
            // stays Any.
            default:
                spec.function = AggregateFunction::Collect;
                if (agg.argument) type = LogicalType::list(value_type(*agg.argument, input->columns));
                break;
        }
        if (agg.argument) {
            // Entities reach the evaluator as raw ids: a numeric aggregate must not add them.
            const bool pair = agg.argument->kind == ExpressionKind::List &&
                              (agg.function == FunctionKind::PercentileCont ||
                               agg.function == FunctionKind::PercentileDisc);
            const auto kind =
                projected_type(pair ? agg.argument->children.front() : *agg.argument,
                               input->columns)
                    .kind();
            const bool entity = kind == LogicalType::Kind::Node || kind == LogicalType::Kind::Edge;
            // min and max pick one of the entities, collect lists them: ids of the same kind.
            if (entity && (agg.function == FunctionKind::Min || agg.function == FunctionKind::Max)) {
                type = kind;
            } else if (entity && agg.function == FunctionKind::Collect) {
                type = LogicalType::list(kind);
            }
            // Any other aggregate over a node or edge, such as sum(n), fails with a type mismatch
            // naming the function and Node or Edge. This happens before the argument is compiled.
            if (entity && agg.function != FunctionKind::Count &&
                agg.function != FunctionKind::Collect && agg.function != FunctionKind::Min &&
                agg.function != FunctionKind::Max) {
                return fail(Error::type_mismatch(
                    "numbers for " + std::string(function_name(agg.function)) + "()",
                    kind == LogicalType::Kind::Node ? "Node" : "Edge"));
            }
            auto compiled = compile(*agg.argument, input->columns);
            if (!compiled) return fail(compiled.error());
            spec.argument = std::move(*compiled);
        }
        specs.push_back(std::move(spec));
        // Every aggregate output column is marked nullable, counts included.
        columns.push_back({agg.output.id, type, true});
    }
    auto aggregator = std::make_unique<AggregateOperator>(
        context_, std::move(input->op), std::move(group_by), std::move(specs), types_of(columns));
    return Planned{std::move(aggregator), std::move(columns)};
}

// If the items are exactly the input's variables, in the same order and number, the input is
// returned with no projection. For input columns [a, b], RETURN a, b is passed through, while
// RETURN b, a or RETURN a is projected.
Result<Planned> Planner::plan_return(const LogicalOperator& op) {
    auto input = plan(op.input());
    if (!input) return input;
    const auto& items = op.as<ReturnOp>().items;
    bool identity = items.size() == input->columns.size();
    for (size_t i = 0; identity && i < items.size(); ++i) {
        identity = items[i].expression.kind == ExpressionKind::Variable &&
                   items[i].expression.variable.id == input->columns[i].id;
    }
    if (identity) return input;
    std::vector<PhysicalExpr> projections;
    PlannedColumns columns;
    const ColumnPositions positions(input->columns, items.size());
    for (const auto& item : items) {
        if (auto position = positions.of(item.expression)) {
            projections.push_back(positions.column(*position));
            // Returned columns carry kUnboundVariable as their id, since nothing later binds them,
            // and all are marked nullable.
            columns.push_back({kUnboundVariable, input->columns[*position].type, true});
            continue;
        }
        auto compiled = compile(item.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        projections.push_back(std::move(*compiled));
        columns.push_back({kUnboundVariable, projected_type(item.expression, input->columns), true});
    }
    auto project = std::make_unique<ProjectOperator>(context_, std::move(input->op),
                                                           std::move(projections),
                                                           types_of(columns));
    return Planned{std::move(project), std::move(columns)};
}

}  // namespace korvane::exec
