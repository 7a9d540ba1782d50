// The Planner's scan and expand part.
#include <algorithm>

#include "exec/argument_operator.h"
#include "exec/count_expand_operator.h"
#include "exec/count_walks_operator.h"
#include "exec/expand_operator.h"
#include "exec/filter_operator.h"
#include "exec/planner/cardinality.h"
#include "exec/reach_operator.h"
#include "exec/planner/planner.h"
#include "exec/scan_operator.h"
#include "exec/shortest_path_operator.h"
#include "exec/var_expand_operator.h"
#include "plan/constant_folder.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

// The trailing return covers values outside the three enumerators, which are treated as Both.
Direction direction_of(ExpandDirection direction) {
    switch (direction) {
        case ExpandDirection::Outgoing: return Direction::Outgoing;
        case ExpandDirection::Incoming: return Direction::Incoming;
        case ExpandDirection::Both: return Direction::Both;
    }
    return Direction::Both;
}

// No label gives a default-constructed filter. A label the store does not know gives
// Mode::Nothing, so the scan can match no node.
LabelFilter Planner::label_filter(const std::optional<std::string>& label) const {
    if (!label) return {};
    auto id = context_.store.find_label(*label);
    if (!id) return {LabelFilter::Mode::Nothing, 0};
    return {LabelFilter::Mode::Label, *id};
}

// Edge types unknown to the store are dropped, and duplicate ids are added once. If types were
// named but none is known, types stays empty while any_type stays false.
EdgeMatcher Planner::edge_matcher(const ExpandOp& expand) const {
    EdgeMatcher matcher;
    matcher.direction = direction_of(expand.direction);
    matcher.any_type = expand.edge_types.empty();
    for (const auto& type : expand.edge_types) {
        auto id = context_.store.find_edge_type(type);
        if (id && std::find(matcher.types.begin(), matcher.types.end(), *id) == matcher.types.end()) {
            matcher.types.push_back(*id);
        }
    }
    // Naming every type the store knows matches every edge: no commit can add an edge of a
    // newer type while the query holds the shared lock. A query that writes may create one.
    if (!matcher.types.empty() && matcher.types.size() == context_.store.edge_type_count() &&
        !writes_anything(plan_.root)) {
        matcher.any_type = true;
    }
    return matcher;
}

// The single column is a non-null Node. Inside a subquery, a variable the enclosing row already
// binds is read from that row's slot by ArgumentOperator, filtered by label, instead of scanning
// every node.
Result<Planned> Planner::plan_scan(const NodeScanOp& scan) {
    PlannedColumns columns{{scan.variable.id, LogicalType::Kind::Node, false}};
    if (outer_) {
        if (auto slot = outer_->slot_of(scan.variable.id)) {
            return Planned{std::make_unique<ArgumentOperator>(context_, outer_->row, *slot,
                                                                    label_filter(scan.label)),
                           std::move(columns)};
        }
    }
    return Planned{std::make_unique<ScanOperator>(context_, label_filter(scan.label)),
                   std::move(columns)};
}

// The source must already be a column of the input, and entity_column is applied to it as a Node.
// Variable-length patterns go to plan_var_expand. Otherwise the new columns are appended in the
// order edge (if bound), then target node.
Result<Planned> Planner::plan_expand(const LogicalOperator& op) {
    const auto& expand = op.as<ExpandOp>();
    auto input = plan(op.input());
    if (!input) return input;
    auto source = position_of(input->columns, expand.from.id);
    if (!source) {
        return fail(Error::internal("Source variable '" + expand.from.name +
                                    "' not found in input columns"));
    }
    input = entity_column(std::move(*input), *source, EntityKind::Node, expand.from_span);
    if (!input) return input;
    if (expand.length) return plan_var_expand(expand, std::move(*input), *source);
    std::vector<size_t> distinct_from;
    // earlier_group_edges runs before note_group_edge records this expand's edge, so an edge is
    // never required to differ from itself.
    if (expand.distinct_in_group) distinct_from = earlier_group_edges(expand, input->columns);
    PlannedColumns columns = input->columns;
    if (expand.edge) {
        note_group_edge(expand, columns.size());
        columns.push_back({expand.edge->id, LogicalType::Kind::Edge, false});
    }
    columns.push_back({expand.to.id, LogicalType::Kind::Node, false});
    OperatorPtr op_ptr = std::make_unique<ExpandOperator>(context_, std::move(input->op), *source,
                                                          edge_matcher(expand),
                                                          expand.edge.has_value(),
                                                          std::move(distinct_from),
                                                          types_of(columns));
    // Only the columns this expand appends are checked against the enclosing row's bindings.
    const size_t first_new = input->columns.size();
    return keep_outer_bindings(Planned{std::move(op_ptr), std::move(columns)}, first_new);
}

// Records the edge's id and column under its group, but only when the expand has both a group and
// a named edge.
void Planner::note_group_edge(const ExpandOp& expand, size_t column) {
    if (expand.edge_group && expand.edge) {
        edge_groups_[expand.edge_group].emplace_back(expand.edge->id, column);
    }
}

std::vector<size_t> Planner::earlier_group_edges(const ExpandOp& expand,
                                                 const PlannedColumns& columns) const {
    std::vector<size_t> positions;
    auto group = edge_groups_.find(expand.edge_group);
    if (group == edge_groups_.end()) return positions;
    // A chain of expands only appends columns, so each edge is where it was planned; an edge
    // found elsewhere (or not at all) is looked up.
    for (const auto& [id, planned_at] : group->second) {
        // For example, an edge recorded at column 2 is used at 2 while columns[2] still carries
        // its id. Otherwise position_of searches, and an edge found nowhere is skipped.
        if (planned_at < columns.size() && columns[planned_at].id == id) {
            positions.push_back(planned_at);
        } else if (auto at = position_of(columns, id)) {
            positions.push_back(*at);
        }
    }
    return positions;
}

// Only columns from first_new on are checked, and only those whose id has a slot in the outer row
// and whose type is a node or edge. Each match adds a FilterOperator comparing the new column with
// the outer slot for equality.
Planned Planner::keep_outer_bindings(Planned planned, size_t first_new) const {
    if (!outer_) return planned;
    // In a subquery, an expand may reach a node or edge the enclosing row already binds
    // (a pattern predicate `(a)-->(b)` over bound a and b): the row holds only if they agree.
    for (size_t position = first_new; position < planned.columns.size(); ++position) {
        const auto slot = outer_->slot_of(planned.columns[position].id);
        const EntityKind entity = entity_of(planned.columns[position].type);
        if (!slot || entity == EntityKind::None) continue;
        PhysicalExpr outer;
        outer.kind = ExprKind::OuterColumn;
        outer.column = *slot;
        outer.entity = entity_of(outer_->types[*slot]);
        outer.outer_row = outer_->row;
        PhysicalExpr equal;
        equal.kind = ExprKind::Binary;
        equal.binary = BinaryKind::Eq;
        equal.children.push_back(PhysicalExpr::make_column(position, entity));
        equal.children.push_back(std::move(outer));
        planned.op = std::make_unique<FilterOperator>(context_, std::move(planned.op),
                                                      std::move(equal));
    }
    return planned;
}

// Answers whether duplicate rows produced below op would leave the result unchanged. plan() saves
// this flag before planning op's inputs and restores it afterwards. Operators not listed reset it
// to false.
bool Planner::repeats_harmless_below(const LogicalOperator& op, bool above) {
    switch (op.kind()) {
        case OperatorKind::Distinct: return true;
        case OperatorKind::Aggregate: {
            // Group keys come out once per group however often a row repeats; distinct
            // aggregates, min and max ignore repeats.
            const auto& aggregates = op.as<AggregateOp>().aggregates;
            // all_of is true for an empty list, so an aggregate with only grouping keys also
            // ignores repeats.
            return std::all_of(aggregates.begin(), aggregates.end(), [](const AggregateExpr& a) {
                return a.distinct || a.function == FunctionKind::Min ||
                       a.function == FunctionKind::Max;
            });
        }
        // Operators that treat each row alone pass repeats on as repeats.
        case OperatorKind::Filter:
        case OperatorKind::Project:
        case OperatorKind::Expand:
        case OperatorKind::Join:
        case OperatorKind::Return: return above;
        default: return false;
    }
}

// Precondition: expand.length is set, and both callers check this. Every property value must fold
// to a constant. A key the store does not know sets never_matches, but the loop continues so that
// the remaining values are still checked for constness.
Result<WalkShape> Planner::walk_shape(const ExpandOp& expand) const {
    WalkShape shape;
    shape.matcher = edge_matcher(expand);
    shape.lower = expand.length->lower;
    shape.upper = expand.length->upper;
    for (const auto& [name, expression] : expand.edge_properties) {
        auto value = fold_constant(expression);
        if (!value) {
            return semantic_error("A property map of a variable-length edge must be constant");
        }
        auto key = context_.store.find_property_key(name);
        if (!key) {
            shape.never_matches = true;
            continue;
        }
        shape.properties.emplace_back(*key, std::move(*value));
    }
    return shape;
}

// Column order is the edge list (if bound), then the path (if bound), then the target node. A
// shortest-path search plans ShortestPathOperator. Otherwise the planner picks ReachOperator or
// VarExpandOperator, and the result is checked against the enclosing row.
Result<Planned> Planner::plan_var_expand(const ExpandOp& expand, Planned input, size_t source) {
    auto shape = walk_shape(expand);
    if (!shape) return fail(shape.error());
    PlannedColumns columns = input.columns;
    if (expand.edge) {
        columns.push_back({expand.edge->id, LogicalType::list(LogicalType::Kind::Edge), false});
    }
    if (expand.path) columns.push_back({expand.path->id, LogicalType::Kind::Any, false});
    columns.push_back({expand.to.id, LogicalType::Kind::Node, false});
    if (expand.search != PathSearch::All) {
        // The shortest-path end must already be planned in the input. A missing target variable or
        // column is an internal error.
        auto target = expand.target ? position_of(input.columns, expand.target->id) : std::nullopt;
        if (!target) return fail(Error::internal("Shortest path end not found in input columns"));
        auto op = std::make_unique<ShortestPathOperator>(
            context_, std::move(input.op), source, *target, std::move(*shape),
            expand.search == PathSearch::AllShortest, expand.edge.has_value(),
            expand.path.has_value(), types_of(columns));
        return Planned{std::move(op), std::move(columns)};
    }
    const size_t first_new = input.columns.size();
    // ReachOperator is chosen only when neither an edge list nor a path is bound and the operators
    // above ignore repeated rows. Rows that differ only in the walk taken are then not needed.
    if (repeats_harmless_ && !expand.edge && !expand.path) {
        OperatorPtr reach = std::make_unique<ReachOperator>(context_, std::move(input.op), source,
                                                            std::move(*shape), types_of(columns));
        return keep_outer_bindings(Planned{std::move(reach), std::move(columns)}, first_new);
    }
    OperatorPtr op = std::make_unique<VarExpandOperator>(context_, std::move(input.op), source,
                                                         std::move(*shape), expand.edge.has_value(),
                                                         expand.path.has_value(), types_of(columns));
    return keep_outer_bindings(Planned{std::move(op), std::move(columns)}, first_new);
}

// The returned Planned has no columns, and the caller supplies the count column. Variable-length
// expands count walks through CountWalksOperator. Single-hop expands use CountExpandOperator,
// honouring distinct-in-group edges. No edge is recorded in its group, since no edge column is
// produced.
Result<Planned> Planner::plan_count_expand(const LogicalOperator& expand_op) {
    const auto& expand = expand_op.as<ExpandOp>();
    auto input = plan(expand_op.input());
    if (!input) return input;
    auto source = position_of(input->columns, expand.from.id);
    if (!source) {
        return fail(Error::internal("Source variable '" + expand.from.name +
                                    "' not found in input columns"));
    }
    input = entity_column(std::move(*input), *source, EntityKind::Node, expand.from_span);
    if (!input) return input;
    if (expand.length) {
        auto shape = walk_shape(expand);
        if (!shape) return fail(shape.error());
        return Planned{std::make_unique<CountWalksOperator>(context_, std::move(input->op),
                                                            *source, std::move(*shape)),
                       {}};
    }
    std::vector<size_t> distinct_from;
    if (expand.distinct_in_group) distinct_from = earlier_group_edges(expand, input->columns);
    auto counter = std::make_unique<CountExpandOperator>(context_, std::move(input->op),
                                                         *source, edge_matcher(expand),
                                                         std::move(distinct_from));
    return Planned{std::move(counter), {}};
}

}  // namespace korvane::exec
