// The Planner's updating part besides CREATE: SET/REMOVE, DELETE, MERGE and FOREACH. Property
// keys and labels these clauses write are registered while planning, so that the clauses
// planned after them resolve the names they read.
#include "exec/delete_operator.h"
#include "exec/foreach_operator.h"
#include "exec/merge_operator.h"
#include "exec/planner/planner.h"
#include "exec/set_operator.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

// Each spec is resolved to its variable's column, checked against that column's static type, given
// a compiled value, and mapped to its SetItem kind; property keys and labels are registered as
// they are met, and the first failing spec aborts the whole list.
Result<std::vector<SetItem>> Planner::set_items(const std::vector<SetItemSpec>& specs,
                                                const PlannedColumns& columns) {
    std::vector<SetItem> items;
    for (const auto& spec : specs) {
        SetItem item;
        auto column = position_of(columns, spec.variable.id);
        if (!column) {
            return fail(Error::internal("Variable '" + spec.variable.name + "' not found for SET"));
        }
        item.column = *column;
        item.entity = entity_of(columns[*column].type);
        item.span = spec.span;
        const bool labels = spec.kind == SetItemSpec::Kind::AddLabels ||
                            spec.kind == SetItemSpec::Kind::RemoveLabels;
        // A value of unknown type is checked row by row.
        const bool untyped = columns[*column].type.kind() == LogicalType::Kind::Any;
        // For example, SET x.p = 1 on a column typed Int64 gives entity None and is rejected here,
        // while a column typed Any passes. Labels are rejected only on a known edge, so an Any
        // column reaches the operator with labels too.
        if ((item.entity == EntityKind::None && !untyped) ||
            (labels && item.entity == EntityKind::Edge)) {
            return semantic_error("Type mismatch: '" + spec.variable.name + "' must be a " +
                                  (labels ? "node" : "node or an edge") + " to change it");
        }
        if (spec.value) {
            auto value = compile(*spec.value, columns);
            if (!value) return fail(value.error());
            item.value = std::move(*value);
        } else {
            item.value = PhysicalExpr::make_constant(Value());
        }
        switch (spec.kind) {
            case SetItemSpec::Kind::Property:
                item.kind = SetItem::Kind::Property;
                // Only a Property item records a key; Replace and Merge items change properties
                // through their value alone.
                item.key = context_.store.property_key_id(spec.property);
                break;
            case SetItemSpec::Kind::Replace: item.kind = SetItem::Kind::ReplaceProperties; break;
            case SetItemSpec::Kind::Merge: item.kind = SetItem::Kind::MergeProperties; break;
            case SetItemSpec::Kind::AddLabels:
            case SetItemSpec::Kind::RemoveLabels:
                item.kind = spec.kind == SetItemSpec::Kind::AddLabels ? SetItem::Kind::AddLabels
                                                                      : SetItem::Kind::RemoveLabels;
                for (const auto& label : spec.labels) {
                    item.labels.push_back(context_.store.label_id(label));
                }
                break;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// SET changes no columns, so the input's columns are passed on unchanged with the operator
// wrapped.
Result<Planned> Planner::plan_set(const LogicalOperator& op) {
    auto input = plan(op.input());
    if (!input) return input;
    auto items = set_items(op.as<SetOp>().items, input->columns);
    if (!items) return fail(items.error());
    input->op = std::make_unique<SetOperator>(context_, std::move(input->op), std::move(*items));
    return input;
}

Result<Planned> Planner::plan_delete_clause(const LogicalOperator& op) {
    const auto& del = op.as<DeleteOp>();
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<DeleteTarget> targets;
    for (const auto& target : del.targets) {
        auto value = compile(target, input->columns);
        if (!value) return fail(value.error());
        // The entity kind comes from the target's static value type, so a target such as
        // `friends[0]` is known as a node or edge when the list's element type is; otherwise it
        // follows from Any.
        targets.push_back({std::move(*value), entity_of(value_type(target, input->columns))});
    }
    input->op = std::make_unique<DeleteOperator>(context_, std::move(input->op),
                                                 std::move(targets), del.detach);
    return input;
}

// The keys are turned into registered key ids here, unlike CREATE's planning, which keeps the key
// text.
Result<std::vector<std::pair<uint32_t, PhysicalExpr>>> Planner::keyed_values(
    const PropertyAssignments& assignments, const PlannedColumns& columns) {
    std::vector<std::pair<uint32_t, PhysicalExpr>> out;
    for (const auto& [key, value] : assignments) {
        auto compiled = compile(value, columns);
        if (!compiled) return fail(compiled.error());
        out.emplace_back(context_.store.property_key_id(key.text), std::move(*compiled));
    }
    return out;
}

// Pattern property values are compiled against the input's columns, so they cannot read variables
// the pattern introduces, while ON CREATE and ON MATCH items are compiled against the full columns
// and can. The output columns are the input's, then each unbound node in pattern order, then each
// edge.
Result<Planned> Planner::plan_merge(const LogicalOperator& op) {
    const auto& merge = op.as<MergeOp>();
    auto input = plan(op.input());
    if (!input) return input;
    PlannedColumns columns = input->columns;
    MergePattern pattern;
    for (const auto& node : merge.nodes) {
        MergeNode planned;
        // During this loop nothing has been appended yet, so a bound node is looked up among the
        // input's columns only and must already be a Node column.
        if (node.bound) {
            planned.bound_column = position_of(columns, node.variable.id);
            if (!planned.bound_column) {
                return fail(Error::internal("Variable '" + node.variable.name + "' not found"));
            }
            if (columns[*planned.bound_column].type.kind() != LogicalType::Kind::Node) {
                return semantic_error("Type mismatch: '" + node.variable.name + "' is not a node");
            }
        }
        for (const auto& label : node.labels) planned.labels.push_back(context_.store.label_id(label));
        auto properties = keyed_values(node.properties, input->columns);
        if (!properties) return fail(properties.error());
        planned.properties = std::move(*properties);
        pattern.nodes.push_back(std::move(planned));
    }
    // Unbound nodes get their columns in a separate pass, after every bound node has been checked.
    for (const auto& node : merge.nodes) {
        if (!node.bound) columns.push_back({node.variable.id, LogicalType::Kind::Node, false});
    }
    for (const auto& edge : merge.edges) {
        MergeEdge planned;
        planned.type = context_.store.edge_type_id(edge.type);
        planned.direction = direction_of(edge.direction);
        auto properties = keyed_values(edge.properties, input->columns);
        if (!properties) return fail(properties.error());
        planned.properties = std::move(*properties);
        pattern.edges.push_back(std::move(planned));
        // Every edge of the pattern gets a new column; no edge is looked up as bound.
        columns.push_back({edge.variable.id, LogicalType::Kind::Edge, false});
    }
    auto on_create = set_items(merge.on_create, columns);
    if (!on_create) return fail(on_create.error());
    auto on_match = set_items(merge.on_match, columns);
    if (!on_match) return fail(on_match.error());
    auto merger = std::make_unique<MergeOperator>(context_, std::move(input->op),
                                                  std::move(pattern), std::move(*on_create),
                                                  std::move(*on_match), types_of(columns));
    return Planned{std::move(merger), std::move(columns)};
}

// The body is planned with a feed on top of arguments_, whose columns are the input's plus the
// loop variable typed Any. The body's columns are discarded, so FOREACH passes on only the input's
// columns.
Result<Planned> Planner::plan_foreach(const LogicalOperator& op) {
    const auto& foreach = op.as<ForeachOp>();
    auto input = plan(op.input(0));
    if (!input) return input;
    auto list = compile(foreach.list, input->columns);
    if (!list) return fail(list.error());
    PlannedColumns feed_columns = input->columns;
    feed_columns.push_back({foreach.variable.id, LogicalType::Kind::Any, true});
    // The same chunk goes to the ForeachOperator and, through plan_argument, to every
    // RowFeedOperator the body plans, so they hold one shared chunk.
    auto feed = std::make_shared<DataChunk>();
    arguments_.push_back({feed, feed_columns});
    auto body = plan(op.input(1));
    // The feed is popped before the body's result is checked, so the stack stays balanced when
    // planning the body fails, and a nested FOREACH sees only its own feed on top.
    arguments_.pop_back();
    if (!body) return body;
    input->op = std::make_unique<ForeachOperator>(context_, std::move(input->op),
                                                  std::move(*list), std::move(body->op), feed,
                                                  types_of(feed_columns));
    return input;
}

// An argument always reads the innermost FOREACH's feed; with no FOREACH being planned it is an
// internal error.
Result<Planned> Planner::plan_argument() {
    if (arguments_.empty()) return fail(Error::internal("Argument outside FOREACH"));
    const auto& [feed, columns] = arguments_.back();
    return Planned{std::make_unique<RowFeedOperator>(feed), columns};
}

}  // namespace korvane::exec
