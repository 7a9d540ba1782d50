// The GqlTranslator's updating clauses besides CREATE: SET, REMOVE, [DETACH] DELETE, MERGE
// and FOREACH. Each rule adds one operator over the plan so far; a query that ends in one of
// them returns no rows.
#include <algorithm>

#include "plan/translator.h"

namespace korvane::plan {

namespace {

// The variable a DELETE target starts from: `x`, or a member of it (`x.key`, `x[0]`,
// `x.key[0]`); null for a target of another shape.
const gql::Variable* deleted_variable(const gql::Expression& target) {
    // Peels member accesses off the target one layer at a time until a plain variable remains. For
    // example, `x.key[0]` is an IndexExpression over a PropertyAccess over `x`, so two recursive
    // steps return `x`. Any other shape, such as a function call or a literal, yields null, and
    // add_delete refuses it.
    if (const auto* variable = std::get_if<gql::Variable>(&target.node)) return variable;
    if (const auto* access = std::get_if<gql::PropertyAccess>(&target.node)) {
        return deleted_variable(*access->base);
    }
    if (const auto* index = std::get_if<gql::IndexExpression>(&target.node)) {
        return deleted_variable(*index->base);
    }
    return nullptr;
}

}  // namespace

// add_clause resets ends_with_update before each clause, so the flag survives only when this
// clause is the query's last. Clearing `created` means that a CREATE followed by SET returns no
// rows: translate_single_query then sees an empty list and adds the always-false Filter.
void GqlTranslator::end_with_update(Building& building) {
    building.ends_with_update = true;
    building.created.clear();
}

// Copies the item's variable, property, labels and span as they are. Only the Labels kind depends
// on `removing`, which turns it into AddLabels or RemoveLabels. A value expression is translated
// only when the item has one; otherwise spec.value keeps its default, and a translation failure is
// passed straight back.
Result<SetItemSpec> GqlTranslator::translate_set_item(const gql::SetItem& item, bool removing) {
    SetItemSpec spec;
    spec.variable = {item.variable, {}};
    spec.property = item.property;
    spec.labels = item.labels;
    spec.span = item.span;
    switch (item.kind) {
        case gql::SetItem::Kind::Property: spec.kind = SetItemSpec::Kind::Property; break;
        case gql::SetItem::Kind::Replace: spec.kind = SetItemSpec::Kind::Replace; break;
        case gql::SetItem::Kind::Merge: spec.kind = SetItemSpec::Kind::Merge; break;
        case gql::SetItem::Kind::Labels:
            spec.kind = removing ? SetItemSpec::Kind::RemoveLabels : SetItemSpec::Kind::AddLabels;
            break;
    }
    if (item.value) {
        auto value = translate_expression(*item.value);
        if (!value) return fail(value.error());
        spec.value = std::move(*value);
    }
    return spec;
}

// Checks only that each item's variable is bound, not its kind. The first unbound name or failed
// translation stops the loop, so the caller never receives a partial list. Specs keep the items'
// order.
Result<std::vector<SetItemSpec>> GqlTranslator::translate_set_items(
    const std::vector<gql::SetItem>& items, const Scope& scope, bool removing) {
    std::vector<SetItemSpec> specs;
    for (const auto& item : items) {
        if (!scope.contains(item.variable)) {
            return semantic_error("Variable `" + item.variable + "` not defined", item.span);
        }
        auto spec = translate_set_item(item, removing);
        if (!spec) return fail(spec.error());
        specs.push_back(std::move(*spec));
    }
    return specs;
}

// All items of one SET or REMOVE clause go into a single SetOp over the plan so far.
Status GqlTranslator::add_set(Building& building, const std::vector<gql::SetItem>& items,
                              bool removing) {
    auto specs = translate_set_items(items, building.scope, removing);
    if (!specs) return fail(specs.error());
    building.plan = make_unary_operator(SetOp{std::move(*specs)}, std::move(building.plan));
    end_with_update(building);
    return {};
}

// A single DeleteOp holds every target of the clause, along with the DETACH flag. Each target must
// reduce to a bound variable, and then the whole target expression is translated, not just the
// variable. Both errors point at the whole clause's span rather than at the offending target.
Status GqlTranslator::add_delete(Building& building, const gql::DeleteClause& clause) {
    DeleteOp op;
    op.detach = clause.detach;
    for (const auto& target : clause.targets) {
        const auto* variable = deleted_variable(target);
        if (!variable) {
            return semantic_error("Invalid DELETE: only nodes, edges or paths held by a "
                                  "variable, a list or a map can be deleted",
                                  clause.span);
        }
        // Only the base variable is looked up: `DELETE x.key[0]` needs `x` to be bound and nothing
        // more.
        if (!building.scope.contains(variable->name)) {
            return semantic_error("Variable `" + variable->name + "` not defined", clause.span);
        }
        auto expression = translate_expression(target);
        if (!expression) return fail(expression.error());
        op.targets.push_back(std::move(*expression));
    }
    building.plan = make_unary_operator(std::move(op), std::move(building.plan));
    end_with_update(building);
    return {};
}

// A bound variable is reused only when the node pattern is bare and is not the pattern's only
// node. For example, `MERGE (a)` with `a` bound fails, while `MERGE (a)-[:R]->(b)` reuses `a` with
// bound set and no labels or properties. A new node gets its own name or a fresh `_anon_N`, and it
// enters the scope at once. So in `MERGE (a)-[:R]->(a)` the second `a` is already bound, and it is
// reused.
Result<MergeNodeSpec> GqlTranslator::merge_node(const gql::NodePattern& node, bool lone,
                                                Scope& scope) {
    // A parameter map is refused before any binding is checked or added.
    if (node.parameter_map) {
        return semantic_error("A parameter map cannot be used in MERGE; write {k: $map.k, ...}",
                              node.parameter_map->span);
    }
    MergeNodeSpec spec;
    if (node.variable && scope.contains(*node.variable)) {
        if (lone || !node.labels.empty() || node.has_property_map) {
            return semantic_error("Variable `" + *node.variable + "` already declared", node.span);
        }
        // The reused name must be compatible with a node; for example, an edge variable in a node
        // position fails here.
        if (auto ok = check_kind(scope, *node.variable, BindingKind::Node, node.span); !ok) {
            return fail(ok.error());
        }
        spec.variable = {*node.variable, {}};
        spec.bound = true;
        return spec;
    }
    spec.variable = {node.variable ? *node.variable : fresh_name(), {}};
    spec.labels = node.labels;
    auto properties = translate_properties(node.properties);
    if (!properties) return fail(properties.error());
    spec.properties = std::move(*properties);
    scope.add(spec.variable.name, BindingKind::Node);
    return spec;
}

Status GqlTranslator::add_merge(Building& building, const gql::MergeClause& clause) {
    const gql::Pattern& pattern = clause.pattern;
    if (pattern.path_function) {
        return semantic_error("Shortest paths are not supported in MERGE", pattern.span);
    }
    MergeOp op;
    Scope& scope = building.scope;
    // The start node counts as lone only when the pattern has no edges.
    auto start = merge_node(pattern.start, pattern.edges.empty(), scope);
    if (!start) return fail(start.error());
    op.nodes.push_back(std::move(*start));
    for (const auto& edge : pattern.edges) {
        // Each hop must name exactly one type and a fixed length, because Merge has to create the
        // edge when no match is found.
        if (edge.types.size() != 1) {
            return semantic_error("Exactly one relationship type must be specified for MERGE",
                                  edge.span);
        }
        if (edge.length) {
            return semantic_error("Variable length relationships cannot be used in MERGE",
                                  edge.span);
        }
        // Unlike nodes, an edge of MERGE never reuses a binding: any name that is already bound is
        // refused.
        if (edge.variable && scope.contains(*edge.variable)) {
            return semantic_error("Variable `" + *edge.variable + "` already declared", edge.span);
        }
        // The target node is translated and bound before the edge's own name is added to the
        // scope.
        auto target = merge_node(edge.target, false, scope);
        if (!target) return fail(target.error());
        auto properties = translate_properties(edge.properties);
        if (!properties) return fail(properties.error());
        MergeEdgeSpec spec;
        spec.variable = {edge.variable ? *edge.variable : fresh_name(), {}};
        spec.type = edge.types.front();
        // Any direction other than Outgoing or Incoming becomes Both.
        spec.direction = edge.direction == gql::EdgeDirection::Outgoing   ? ExpandDirection::Outgoing
                         : edge.direction == gql::EdgeDirection::Incoming ? ExpandDirection::Incoming
                                                                          : ExpandDirection::Both;
        spec.properties = std::move(*properties);
        scope.add(spec.variable.name, BindingKind::Edge);
        op.edges.push_back(std::move(spec));
        // The nodes are kept one ahead of the edges: edge i joins nodes i and i+1, so op.nodes
        // always has one more entry than op.edges.
        op.nodes.push_back(std::move(*target));
    }
    // ON CREATE and ON MATCH are checked against the scope after the pattern's names are added, so
    // they may set the variables the MERGE itself binds.
    auto on_create = translate_set_items(clause.on_create, scope, false);
    if (!on_create) return fail(on_create.error());
    auto on_match = translate_set_items(clause.on_match, scope, false);
    if (!on_match) return fail(on_match.error());
    op.on_create = std::move(*on_create);
    op.on_match = std::move(*on_match);
    // The path is assembled here, while op.nodes and op.edges are still readable, because op is
    // moved into the plan below. For two hops the pieces are n0, e0, n1, e1, n2, which makes five
    // expressions.
    std::vector<LogicalExpression> path_pieces;
    if (pattern.path_variable) {
        // The path reads start node, then per hop the edge and the node it reaches.
        path_pieces.push_back(LogicalExpression::make_variable(op.nodes.front().variable.name));
        for (size_t i = 0; i < op.edges.size(); ++i) {
            path_pieces.push_back(LogicalExpression::make_variable(op.edges[i].variable.name));
            path_pieces.push_back(LogicalExpression::make_variable(op.nodes[i + 1].variable.name));
        }
    }
    building.plan = make_unary_operator(std::move(op), std::move(building.plan));
    if (pattern.path_variable) {
        // The path binding is placed above the Merge, so it reads the variables Merge has bound.
        auto plan = bind_path(std::move(building.plan), *pattern.path_variable,
                              std::move(path_pieces), scope, pattern.span);
        if (!plan) return fail(plan.error());
        building.plan = std::move(*plan);
    }
    end_with_update(building);
    return {};
}

// The loop variable must be new. The list is translated in the outer context, before the body
// exists.
Status GqlTranslator::add_foreach(Building& building, const gql::ForeachClause& clause) {
    if (building.scope.contains(clause.variable)) {
        return semantic_error("Variable `" + clause.variable + "` already declared", clause.span);
    }
    auto list = translate_expression(clause.list);
    if (!list) return fail(list.error());
    // The body is built as a separate plan starting at Argument. Its scope is a copy of the outer
    // one plus the loop variable, bound as Unknown because list elements may be entities. Names
    // bound inside the body are dropped afterwards, and so are the body's created list and flag.
    Building body;
    body.plan = LogicalOperator{ArgumentOp{}, {}};
    body.scope = building.scope;
    body.scope.add(clause.variable, BindingKind::Unknown);
    // The body starts from the outer depth, so its clauses count toward the same kMaxPlanHeight
    // bound.
    body.depth = building.depth;
    for (const auto& inner : clause.body->clauses) {
        if (auto ok = add_clause(body, inner); !ok) return ok;
    }
    // The inputs are in a fixed order: the outer plan first, the body second.
    LogicalOperator op{ForeachOp{{clause.variable, {}}, std::move(*list)}, {}};
    op.inputs.push_back(std::move(building.plan));
    op.inputs.push_back(std::move(body.plan));
    building.plan = std::move(op);
    // body.depth already includes the outer depth it started from, so the max keeps the larger of
    // the two.
    building.depth = std::max(building.depth, body.depth);
    end_with_update(building);
    return {};
}

}  // namespace korvane::plan
