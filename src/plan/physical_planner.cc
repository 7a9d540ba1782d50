/*
 * Turns a bound logical plan into a tree of executable operators. Planner::plan walks the logical
 * tree recursively, and each plan_* method plans its input first. Each returns a Planned pair: the
 * physical operator and the Columns that describe its row layout by variable id, type and
 * nullability. Expressions compile against those columns, so a variable becomes a column index.
 * While an EXISTS subquery is planned, outer_ points at an OuterScope, and any variable missing
 * from the subquery's own columns resolves to a slot of that scope's shared row. plan_physical
 * plans the root, then takes the output names and types from the final columns.
 */
#include "plan/physical_planner.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "exec/aggregate_operator.h"
#include "exec/argument_operator.h"
#include "exec/count_expand_operator.h"
#include "exec/distinct_operator.h"
#include "exec/expand_operator.h"
#include "exec/filter_operator.h"
#include "exec/hash_join_operator.h"
#include "exec/mutation_operators.h"
#include "exec/project_operator.h"
#include "exec/scan_operator.h"
#include "exec/single_row_operator.h"
#include "exec/skip_limit_operators.h"
#include "exec/sort_operator.h"
#include "plan/constant_folder.h"
#include "storage/lpg_store.h"

namespace korvane::plan {

namespace {

using exec::EntityKind;
using exec::OperatorPtr;
using exec::PhysicalExpr;

// One column of a planned operator's rows; id is kUnboundVariable for columns made by RETURN or
// DELETE, which no later operator looks up by variable.
struct Column {
    VariableId id = kUnboundVariable;
    LogicalType type;
    bool nullable = false;  // from the optional side of a left join
};
using Columns = std::vector<Column>;

// An operator and its row layout; columns[i] describes position i of every row the operator
// produces.
struct Planned {
    OperatorPtr op;
    Columns columns;
};

// Column types in row order, as the exec operators take them in their constructors.
std::vector<LogicalType> types_of(const Columns& columns) {
    std::vector<LogicalType> types;
    for (const auto& c : columns) types.push_back(c.type);
    return types;
}

// Linear scan for the first column bound to id; nullopt lets callers fall back to the outer scope
// or report an internal error.
std::optional<size_t> position_of(const Columns& columns, VariableId id) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].id == id) return i;
    }
    return std::nullopt;
}

// Only Node and Edge column types carry an entity kind; every other type maps to None.
EntityKind entity_of(const LogicalType& type) {
    if (type.kind() == LogicalType::Kind::Node) return EntityKind::Node;
    if (type.kind() == LogicalType::Kind::Edge) return EntityKind::Edge;
    return EntityKind::None;
}

// Inverse of entity_of, used to recover a column type for a variable that lives in an outer slot;
// None becomes Any.
LogicalType type_of(EntityKind kind) {
    if (kind == EntityKind::Node) return LogicalType::Kind::Node;
    if (kind == EntityKind::Edge) return LogicalType::Kind::Edge;
    return LogicalType::Kind::Any;
}

// One-to-one mapping of logical to exec operators; the return after the switch covers values
// outside the listed enumerators.
exec::BinaryKind binary_kind(BinaryOp op) {
    switch (op) {
        case BinaryOp::Eq: return exec::BinaryKind::Eq;
        case BinaryOp::Ne: return exec::BinaryKind::Ne;
        case BinaryOp::Lt: return exec::BinaryKind::Lt;
        case BinaryOp::Le: return exec::BinaryKind::Le;
        case BinaryOp::Gt: return exec::BinaryKind::Gt;
        case BinaryOp::Ge: return exec::BinaryKind::Ge;
        case BinaryOp::And: return exec::BinaryKind::And;
        case BinaryOp::Or: return exec::BinaryKind::Or;
        case BinaryOp::Add: return exec::BinaryKind::Add;
        case BinaryOp::Sub: return exec::BinaryKind::Sub;
        case BinaryOp::Mul: return exec::BinaryKind::Mul;
        case BinaryOp::Div: return exec::BinaryKind::Div;
        case BinaryOp::Mod: return exec::BinaryKind::Mod;
    }
    return exec::BinaryKind::Eq;
}

Direction direction_of(ExpandDirection direction) {
    switch (direction) {
        case ExpandDirection::Outgoing: return Direction::Outgoing;
        case ExpandDirection::Incoming: return Direction::Incoming;
        case ExpandDirection::Both: return Direction::Both;
    }
    return Direction::Both;
}

// Wraps the message as a Semantic query error, leaving the remaining error fields empty.
std::unexpected<Error> semantic_error(std::string message) {
    return fail(Error::query(QueryError{QueryErrorKind::Semantic, std::move(message), {}, {}, {}}));
}

// The variables of an enclosing row that an EXISTS subquery reads, by slot.
struct OuterScope {
    // The same vector is handed to the ExistsProbe and to every OuterColumn expression and
    // ArgumentOperator planned inside the subquery, so they all read one set of slot values.
    std::shared_ptr<std::vector<Value>> row;
    // Slot i holds variable ids[i]; kinds runs parallel to ids and gives each slot's entity kind.
    std::vector<VariableId> ids;
    std::vector<EntityKind> kinds;

    // Index of the first slot bound to id, or nullopt when the subquery does not read that outer
    // variable.
    std::optional<size_t> slot_of(VariableId id) const {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end()) return std::nullopt;
        return static_cast<size_t>(it - ids.begin());
    }
};

// Not const because compile_exists swaps outer_ while it plans a subquery; the plan and context
// are held by reference and must outlive the planner.
class Planner {
public:
    Planner(const LogicalPlan& plan, const exec::ExecContext& context)
        : plan_(plan), context_(context) {}

    Result<Planned> plan(const LogicalOperator& op);
    Result<PhysicalExpr> compile(const LogicalExpression& e, const Columns& columns);

private:
    Result<Planned> plan_scan(const NodeScanOp& scan);
    Result<Planned> plan_expand(const LogicalOperator& op);
    Result<Planned> plan_project(const LogicalOperator& op);
    Result<Planned> plan_join(const LogicalOperator& op);
    Result<Planned> plan_aggregate(const LogicalOperator& op);
    Result<Planned> plan_count_expand(const LogicalOperator& expand_op);
    Result<Planned> plan_sort(const LogicalOperator& op, std::optional<uint64_t> budget);
    Result<Planned> plan_skip_limit(const LogicalOperator& op);
    Result<Planned> plan_return(const LogicalOperator& op);
    Result<Planned> plan_create(const LogicalOperator& op);
    Result<Planned> plan_delete(const LogicalOperator& op);
    Result<PhysicalExpr> compile_variable(const VariableRef& ref, const Columns& columns);
    Result<PhysicalExpr> compile_exists(const LogicalExpression& e, const Columns& columns);
    Result<uint64_t> constant_count(const LogicalExpression& e, const char* clause);
    exec::EdgeMatcher edge_matcher(const ExpandOp& expand) const;
    exec::LabelFilter label_filter(const std::optional<std::string>& label) const;
    // The column type a projected expression keeps: an entity variable stays an entity.
    LogicalType projected_type(const LogicalExpression& e, const Columns& columns) const;

    const LogicalPlan& plan_;
    const exec::ExecContext& context_;
    // Null at the top level. compile_exists sets it only while it plans a subquery and restores it
    // afterwards, so lookups see only the innermost scope.
    const OuterScope* outer_ = nullptr;
};

// ---- Expressions --------------------------------------------------------------------------

Result<PhysicalExpr> Planner::compile_variable(const VariableRef& ref, const Columns& columns) {
    // The operator's own columns are searched first, so a variable the subquery binds itself wins
    // over an outer slot with the same id.
    if (auto position = position_of(columns, ref.id)) {
        return PhysicalExpr::make_column(*position, entity_of(columns[*position].type));
    }
    // A variable the subquery reads from the enclosing row becomes an OuterColumn: its slot index,
    // its entity kind and a handle to the shared row.
    if (outer_) {
        if (auto slot = outer_->slot_of(ref.id)) {
            PhysicalExpr e;
            e.kind = exec::ExprKind::OuterColumn;
            e.column = *slot;
            e.entity = outer_->kinds[*slot];
            e.outer_row = outer_->row;
            return e;
        }
    }
    // Reached when the variable is neither in the input nor in the current outer scope, which the
    // planner treats as an internal error.
    return fail(Error::internal("Variable '" + ref.name + "' not found in input"));
}

// Leaf kinds (literal, variable, parameter, property, EXISTS) return at once. The composite kinds
// only set out's kind and operator here, then fall through to the loop that compiles every child
// in order.
Result<PhysicalExpr> Planner::compile(const LogicalExpression& e, const Columns& columns) {
    PhysicalExpr out;
    switch (e.kind) {
        case ExpressionKind::Literal: return PhysicalExpr::make_constant(e.literal);
        case ExpressionKind::Variable: return compile_variable(e.variable, columns);
        case ExpressionKind::Parameter:
            // A parameter that is still in the tree at this point has no value, and this is
            // reported as an internal error.
            return fail(Error::internal("Missing parameter: $" + e.name));
        case ExpressionKind::Property: {
            auto base = compile_variable(e.variable, columns);
            if (!base) return base;
            out.kind = exec::ExprKind::Property;
            // A key that was already bound keeps its id; otherwise the store is asked for the key
            // by its text at planning time.
            out.key = e.property.key_id ? e.property.key_id
                                        : context_.store.find_property_key(e.property.text);
            // The base variable is the only child of a property; e.children is never visited
            // because this case returns early.
            out.children.push_back(std::move(*base));
            return out;
        }
        case ExpressionKind::Binary: out.kind = exec::ExprKind::Binary; out.binary = binary_kind(e.binary_op); break;
        case ExpressionKind::Unary:
            out.kind = exec::ExprKind::Unary;
            out.unary = e.unary_op == UnaryOp::Not ? exec::UnaryKind::Not : exec::UnaryKind::Neg;
            break;
        case ExpressionKind::Function:
            out.kind = exec::ExprKind::Function;
            // Aggregate functions compile here as FunctionKind::Unknown; plan_aggregate compiles
            // their arguments separately into AggregateSpec.
            out.function = is_aggregate(e.function) ? FunctionKind::Unknown : e.function;
            // haslabel(x, 'Label') with a literal string label is resolved to a label id now.
            // label_resolved is set whether or not the store knows the label, so execution uses
            // whatever find_label returned.
            if (e.function == FunctionKind::HasLabel && e.children.size() == 2 &&
                e.children[1].kind == ExpressionKind::Literal && e.children[1].literal.is_string()) {
                out.label_resolved = true;
                out.label = context_.store.find_label(e.children[1].literal.text_unchecked());
            }
            break;
        case ExpressionKind::List: out.kind = exec::ExprKind::List; break;
        case ExpressionKind::Exists: return compile_exists(e, columns);
    }
    // Children compile in their written order against the same columns, and the first failure
    // aborts the whole expression.
    for (const auto& child : e.children) {
        auto compiled = compile(child, columns);
        if (!compiled) return compiled;
        out.children.push_back(std::move(*compiled));
    }
    return out;
}

// Each correlated reference compiles in the enclosing context and becomes argument i for slot i.
// For example, if the subquery reads outer variables a and b, the slots are [a, b] and there are
// two arguments.
Result<PhysicalExpr> Planner::compile_exists(const LogicalExpression& e, const Columns& columns) {
    OuterScope scope{std::make_shared<std::vector<Value>>(), {}, {}};
    std::vector<PhysicalExpr> arguments;
    for (const auto& ref : e.correlated) {
        auto argument = compile_variable(ref, columns);
        if (!argument) return argument;
        scope.ids.push_back(ref.id);
        scope.kinds.push_back(argument->entity);
        arguments.push_back(std::move(*argument));
    }
    // The row gets one Value per slot before the subquery is planned, so the slot indexes held by
    // operators inside it stay in range.
    scope.row->resize(scope.ids.size());
    // outer_ is restored before the result is checked, so a failed subquery leaves the planner's
    // scope as it was.
    const OuterScope* saved = outer_;
    outer_ = &scope;
    auto subquery = plan(*e.subquery);
    outer_ = saved;
    if (!subquery) return fail(subquery.error());
    PhysicalExpr out;
    out.kind = exec::ExprKind::Exists;
    // The probe receives the subquery's root operator, the shared row and the argument
    // expressions, in slot order.
    out.exists = std::make_shared<exec::ExistsProbe>(std::move(subquery->op), scope.row,
                                                     std::move(arguments));
    return out;
}

// Only a bare variable keeps its type. For example, RETURN n over a Node column n stays Node,
// while n.name or any other expression becomes Any.
LogicalType Planner::projected_type(const LogicalExpression& e, const Columns& columns) const {
    if (e.kind != ExpressionKind::Variable) return LogicalType::Kind::Any;
    if (auto position = position_of(columns, e.variable.id)) return columns[*position].type;
    if (outer_) {
        if (auto slot = outer_->slot_of(e.variable.id)) return type_of(outer_->kinds[*slot]);
    }
    return LogicalType::Kind::Any;
}

Result<uint64_t> Planner::constant_count(const LogicalExpression& e, const char* clause) {
    auto value = fold_constant(e);
    if (!value) {
        if (e.kind == ExpressionKind::Parameter) {
            return fail(Error::internal("Missing parameter: $" + e.name));
        }
        return semantic_error(std::string(clause) + " must be a constant expression");
    }
    if (!value->is_int() || value->int_unchecked() < 0) {
        return semantic_error(std::string(clause) + " must be a non-negative integer");
    }
    return static_cast<uint64_t>(value->int_unchecked());
}

// ---- Operators ----------------------------------------------------------------------------

exec::LabelFilter Planner::label_filter(const std::optional<std::string>& label) const {
    // No label means the default filter. A label the store does not know can match no node, so the
    // filter becomes Nothing.
    if (!label) return {};
    auto id = context_.store.find_label(*label);
    if (!id) return {exec::LabelFilter::Mode::Nothing, 0};
    return {exec::LabelFilter::Mode::Label, *id};
}

exec::EdgeMatcher Planner::edge_matcher(const ExpandOp& expand) const {
    exec::EdgeMatcher matcher;
    matcher.direction = direction_of(expand.direction);
    // An empty type list matches any type. Type names the store does not know, and repeats, are
    // dropped. For example, [KNOWS, KNOWS, FOO] with FOO unknown leaves only the id of KNOWS.
    matcher.any_type = expand.edge_types.empty();
    for (const auto& type : expand.edge_types) {
        auto id = context_.store.find_edge_type(type);
        if (id && std::find(matcher.types.begin(), matcher.types.end(), *id) == matcher.types.end()) {
            matcher.types.push_back(*id);
        }
    }
    // Naming every type the store knows matches every edge: no commit can add an edge of a
    // newer type while the query holds the shared lock.
    if (!matcher.types.empty() && matcher.types.size() == context_.store.edge_type_count()) {
        matcher.any_type = true;
    }
    return matcher;
}

// The scan produces a single non-null Node column.
Result<Planned> Planner::plan_scan(const NodeScanOp& scan) {
    Columns columns{{scan.variable.id, LogicalType::Kind::Node, false}};
    // Inside a subquery, a scan of a correlated variable becomes an ArgumentOperator. It yields
    // the outer row's node from that slot, with the label filter applied, instead of scanning the
    // store.
    if (outer_) {
        if (auto slot = outer_->slot_of(scan.variable.id)) {
            return Planned{std::make_unique<exec::ArgumentOperator>(context_, outer_->row, *slot,
                                                                    label_filter(scan.label)),
                           std::move(columns)};
        }
    }
    return Planned{std::make_unique<exec::ScanOperator>(context_, label_filter(scan.label)),
                   std::move(columns)};
}

// The input is planned first and the source must be one of its columns. The edge column is
// appended only when the edge is named, and the target column is always appended: input [a]
// becomes [a, r, b], or [a, b] without r.
Result<Planned> Planner::plan_expand(const LogicalOperator& op) {
    const auto& expand = op.as<ExpandOp>();
    auto input = plan(op.input());
    if (!input) return input;
    auto source = position_of(input->columns, expand.from.id);
    if (!source) {
        return fail(Error::internal("Source variable '" + expand.from.name +
                                    "' not found in input columns"));
    }
    Columns columns = input->columns;
    if (expand.edge) columns.push_back({expand.edge->id, LogicalType::Kind::Edge, false});
    columns.push_back({expand.to.id, LogicalType::Kind::Node, false});
    auto op_ptr = std::make_unique<exec::ExpandOperator>(context_, std::move(input->op), *source,
                                                         edge_matcher(expand),
                                                         expand.edge.has_value(),
                                                         types_of(columns));
    return Planned{std::move(op_ptr), std::move(columns)};
}

// The output layout is made only of the projections and drops the input columns.
Result<Planned> Planner::plan_project(const LogicalOperator& op) {
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<PhysicalExpr> projections;
    Columns columns;
    for (const auto& projection : op.as<ProjectOp>().projections) {
        auto compiled = compile(projection.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        LogicalType type = projected_type(projection.expression, input->columns);
        // A projection is nullable unless it compiled to a plain input column, in which case it
        // inherits that column's flag; outer columns count as nullable.
        bool nullable = true;
        if (compiled->kind == exec::ExprKind::Column) nullable = input->columns[compiled->column].nullable;
        projections.push_back(std::move(*compiled));
        columns.push_back({projection.output.id, type, nullable});
    }
    auto project = std::make_unique<exec::ProjectOperator>(context_, std::move(input->op),
                                                           std::move(projections),
                                                           types_of(columns));
    return Planned{std::move(project), std::move(columns)};
}

// The left input is planned before the right. A cross join has no keys, and every key of any other
// join must exist on both sides.
Result<Planned> Planner::plan_join(const LogicalOperator& op) {
    const auto& join = op.as<JoinOp>();
    auto left = plan(op.input(0));
    if (!left) return left;
    auto right = plan(op.input(1));
    if (!right) return right;
    std::vector<size_t> probe_keys;
    std::vector<size_t> build_keys;
    if (join.type != JoinType::Cross) {
        for (const auto& key : join.keys) {
            auto l = position_of(left->columns, key.id);
            auto r = position_of(right->columns, key.id);
            if (!l || !r) return fail(Error::internal("Column not found: " + key.name));
            probe_keys.push_back(*l);
            build_keys.push_back(*r);
        }
    }
    // The output is the left columns followed by the right columns that are not keys, so each key
    // appears once, taken from the left. For example, left [a,b] and right [b,c] with key b give
    // probe [1], build [0], build_output [1] and output [a,b,c].
    Columns columns = left->columns;
    std::vector<size_t> build_output;
    for (size_t c = 0; c < right->columns.size(); ++c) {
        if (std::find(build_keys.begin(), build_keys.end(), c) != build_keys.end()) continue;
        build_output.push_back(c);
        Column column = right->columns[c];
        // After a left join, every column from the right side may be null.
        column.nullable = column.nullable || join.type == JoinType::Left;
        columns.push_back(column);
    }
    auto joined = std::make_unique<exec::HashJoinOperator>(
        std::move(left->op), std::move(right->op), std::move(probe_keys), std::move(build_keys),
        std::move(build_output), join.type == JoinType::Left, types_of(columns));
    return Planned{std::move(joined), std::move(columns)};
}

// Plans the expand's input but not the expand itself; CountExpandOperator counts matching edges
// from the source column.
Result<Planned> Planner::plan_count_expand(const LogicalOperator& expand_op) {
    const auto& expand = expand_op.as<ExpandOp>();
    auto input = plan(expand_op.input());
    if (!input) return input;
    auto source = position_of(input->columns, expand.from.id);
    if (!source) {
        return fail(Error::internal("Source variable '" + expand.from.name +
                                    "' not found in input columns"));
    }
    auto counter = std::make_unique<exec::CountExpandOperator>(context_, std::move(input->op),
                                                               *source, edge_matcher(expand));
    // The column list is left empty here because plan_aggregate, the only caller, sets the single
    // count column itself.
    return Planned{std::move(counter), {}};
}

Result<Planned> Planner::plan_aggregate(const LogicalOperator& op) {
    const auto& aggregate = op.as<AggregateOp>();
    // count() or count(v) of a variable the expand binds: every expanded row counts.
    if (aggregate.group_by.empty() && aggregate.aggregates.size() == 1 &&
        op.input().kind() == OperatorKind::Expand) {
        const auto& only = aggregate.aggregates[0];
        const auto& expand = op.input().as<ExpandOp>();
        bool counts_rows =
            only.function == FunctionKind::Count && !only.distinct &&
            (!only.argument || (only.argument->kind == ExpressionKind::Variable &&
                                (only.argument->variable.id == expand.to.id ||
                                 (expand.edge && only.argument->variable.id == expand.edge->id))));
        if (counts_rows) {
            auto counted = plan_count_expand(op.input());
            if (!counted) return counted;
            // The count is the only output column: Int64 and never null.
            counted->columns = {{only.output.id, LogicalType::Kind::Int64, false}};
            return counted;
        }
    }
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<PhysicalExpr> group_by;
    Columns columns;
    for (const auto& key : aggregate.group_by) {
        auto compiled = compile(key.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        group_by.push_back(std::move(*compiled));
        // Group keys come first in the output and are marked nullable, with their types from
        // projected_type.
        columns.push_back({key.output.id, projected_type(key.expression, input->columns), true});
    }
    std::vector<exec::AggregateSpec> specs;
    for (const auto& agg : aggregate.aggregates) {
        exec::AggregateSpec spec;
        spec.distinct = agg.distinct;
        LogicalType type = LogicalType::Kind::Any;
        // count(x) counts non-null values and count(*) counts rows, both as Int64. avg is Float64.
        // sum, min and max stay Any. Any other function is planned as Collect.
        switch (agg.function) {
            case FunctionKind::Count:
                spec.function = agg.argument ? exec::AggregateFunction::CountNonNull
                                             : exec::AggregateFunction::CountRows;
                type = LogicalType::Kind::Int64;
                break;
            case FunctionKind::Sum: spec.function = exec::AggregateFunction::Sum; break;
            case FunctionKind::Avg:
                spec.function = exec::AggregateFunction::Avg;
                type = LogicalType::Kind::Float64;
                break;
            case FunctionKind::Min: spec.function = exec::AggregateFunction::Min; break;
            case FunctionKind::Max: spec.function = exec::AggregateFunction::Max; break;
            default: spec.function = exec::AggregateFunction::Collect; break;
        }
        if (agg.argument) {
            auto compiled = compile(*agg.argument, input->columns);
            if (!compiled) return fail(compiled.error());
            spec.argument = std::move(*compiled);
        }
        specs.push_back(std::move(spec));
        // Aggregate outputs follow the group keys, so the row layout is keys and then aggregates
        // in written order.
        columns.push_back({agg.output.id, type, true});
    }
    auto aggregator = std::make_unique<exec::AggregateOperator>(
        context_, std::move(input->op), std::move(group_by), std::move(specs), types_of(columns));
    return Planned{std::move(aggregator), std::move(columns)};
}

// Sorting leaves the row layout unchanged. budget is the largest number of rows a later limit can
// use, or nullopt when the sort is unbounded.
Result<Planned> Planner::plan_sort(const LogicalOperator& op, std::optional<uint64_t> budget) {
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<exec::SortKeySpec> keys;
    for (const auto& key : op.as<SortOp>().keys) {
        auto compiled = compile(key.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        keys.push_back({std::move(*compiled), key.descending});
    }
    auto sort = std::make_unique<exec::SortOperator>(context_, std::move(input->op),
                                                     std::move(keys), types_of(input->columns),
                                                     budget);
    return Planned{std::move(sort), std::move(input->columns)};
}

// The count is folded before the input is planned, so a bad LIMIT or SKIP fails before any input
// is planned.
Result<Planned> Planner::plan_skip_limit(const LogicalOperator& op) {
    const bool is_limit = op.kind() == OperatorKind::Limit;
    auto count = is_limit ? constant_count(op.as<LimitOp>().count, "LIMIT")
                          : constant_count(op.as<SkipOp>().count, "SKIP");
    if (!count) return fail(count.error());
    // A placeholder error; each of the three branches below overwrites it.
    Result<Planned> input = std::unexpected(Error::internal("unplanned"));
    const LogicalOperator& below = op.input();
    // LIMIT n directly over a sort gives the sort a budget of n.
    if (is_limit && below.kind() == OperatorKind::Sort) {
        input = plan_sort(below, *count);
    } else if (is_limit && below.kind() == OperatorKind::Skip &&
               below.input().kind() == OperatorKind::Sort) {
        // LIMIT over SKIP over a sort: the sort keeps skip+count rows. For example, SKIP 10 LIMIT
        // 5 keeps 15 rows, the skip drops 10 and the limit passes 5.
        auto skip = constant_count(below.as<SkipOp>().count, "SKIP");
        if (!skip) return fail(skip.error());
        auto sorted = plan_sort(below.input(), *skip + *count);
        if (!sorted) return sorted;
        input = Planned{std::make_unique<exec::SkipOperator>(std::move(sorted->op), *skip),
                        std::move(sorted->columns)};
    } else {
        input = plan(below);
    }
    if (!input) return input;
    OperatorPtr wrapped;
    if (is_limit) {
        wrapped = std::make_unique<exec::LimitOperator>(std::move(input->op), *count);
    } else {
        wrapped = std::make_unique<exec::SkipOperator>(std::move(input->op), *count);
    }
    return Planned{std::move(wrapped), std::move(input->columns)};
}

// A RETURN that names exactly the input columns, in the same order and as bare variables, reuses
// the input unchanged. RETURN a, b over [a,b] adds nothing, while RETURN b, a adds a projection.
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
    Columns columns;
    for (const auto& item : items) {
        auto compiled = compile(item.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        projections.push_back(std::move(*compiled));
        // RETURN columns are unbound and nullable; their names come from the ReturnOp in
        // output_names.
        columns.push_back({kUnboundVariable, projected_type(item.expression, input->columns), true});
    }
    auto project = std::make_unique<exec::ProjectOperator>(context_, std::move(input->op),
                                                           std::move(projections),
                                                           types_of(columns));
    return Planned{std::move(project), std::move(columns)};
}

// A create with no input, or with an Empty input, has a null input operator and no input columns,
// so its property values can only use literals or outer variables.
Result<Planned> Planner::plan_create(const LogicalOperator& op) {
    const auto& create = op.as<CreateNodeOp>();
    Planned input{nullptr, {}};
    if (!op.inputs.empty() && op.input().kind() != OperatorKind::Empty) {
        auto planned = plan(op.input());
        if (!planned) return planned;
        input = std::move(*planned);
    }
    std::vector<std::pair<std::string, PhysicalExpr>> properties;
    for (const auto& [key, value] : create.properties) {
        auto compiled = compile(value, input.columns);
        if (!compiled) return fail(compiled.error());
        properties.emplace_back(key.text, std::move(*compiled));
    }
    Columns columns = input.columns;
    // The created node is appended as a non-null Node column after any input columns.
    columns.push_back({create.variable.id, LogicalType::Kind::Node, false});
    auto creator = std::make_unique<exec::CreateNodeOperator>(
        context_, std::move(input.op), create.labels, std::move(properties), types_of(columns));
    return Planned{std::move(creator), std::move(columns)};
}

// The delete's output replaces its input's layout with one Int64 column, which output_names calls
// deleted_count at the root.
Result<Planned> Planner::plan_delete(const LogicalOperator& op) {
    const auto& del = op.as<DeleteNodeOp>();
    auto input = plan(op.input());
    if (!input) return input;
    auto column = position_of(input->columns, del.variable.id);
    if (!column) {
        return fail(Error::internal("Variable '" + del.variable.name + "' not found for delete"));
    }
    auto deleter = std::make_unique<exec::DeleteNodeOperator>(context_, std::move(input->op),
                                                              *column);
    return Planned{std::move(deleter), {{kUnboundVariable, LogicalType::Kind::Int64, false}}};
}

Result<Planned> Planner::plan(const LogicalOperator& op) {
    switch (op.kind()) {
        case OperatorKind::Empty:
            // Empty becomes a single row with no columns.
            return Planned{std::make_unique<exec::SingleRowOperator>(), {}};
        case OperatorKind::NodeScan: return plan_scan(op.as<NodeScanOp>());
        case OperatorKind::Expand: return plan_expand(op);
        // Filter and Distinct wrap the input operator in place and keep its columns.
        case OperatorKind::Filter: {
            auto input = plan(op.input());
            if (!input) return input;
            auto predicate = compile(op.as<FilterOp>().predicate, input->columns);
            if (!predicate) return fail(predicate.error());
            input->op = std::make_unique<exec::FilterOperator>(context_, std::move(input->op),
                                                               std::move(*predicate));
            return input;
        }
        case OperatorKind::Project: return plan_project(op);
        case OperatorKind::Join: return plan_join(op);
        case OperatorKind::Aggregate: return plan_aggregate(op);
        case OperatorKind::Sort: return plan_sort(op, std::nullopt);
        case OperatorKind::Skip:
        case OperatorKind::Limit: return plan_skip_limit(op);
        case OperatorKind::Distinct: {
            auto input = plan(op.input());
            if (!input) return input;
            input->op = std::make_unique<exec::DistinctOperator>(std::move(input->op));
            return input;
        }
        case OperatorKind::Return: return plan_return(op);
        case OperatorKind::CreateNode: return plan_create(op);
        case OperatorKind::DeleteNode: return plan_delete(op);
    }
    // Reached for operator kinds without a case above.
    return fail(Error::internal("Unsupported operator: " + render_line(op)));
}

// A RETURN root uses its written column names and a DeleteNode root uses deleted_count. Any other
// root names each column after its variable, or "expr" when the id does not index plan.variables.
std::vector<std::string> output_names(const LogicalPlan& plan, const Columns& columns) {
    const LogicalOperator& root = plan.root;
    if (root.kind() == OperatorKind::Return) {
        std::vector<std::string> names;
        for (const auto& item : root.as<ReturnOp>().items) names.push_back(item.column);
        return names;
    }
    if (root.kind() == OperatorKind::DeleteNode) return {"deleted_count"};
    std::vector<std::string> names;
    for (const auto& column : columns) {
        names.push_back(column.id < plan.variables.size() ? plan.variables[column.id].name : "expr");
    }
    return names;
}

}  // namespace

// Plans from the root, then reads names and types from the final columns before it moves the
// operator out.
Result<PhysicalPlan> plan_physical(const LogicalPlan& plan, const exec::ExecContext& context) {
    Planner planner(plan, context);
    auto planned = planner.plan(plan.root);
    if (!planned) return fail(planned.error());
    PhysicalPlan result;
    result.column_names = output_names(plan, planned->columns);
    result.column_types = types_of(planned->columns);
    result.root = std::move(planned->op);
    return result;
}

}  // namespace korvane::plan
