// The GqlTranslator's shortest paths: shortestPath(...) and allShortestPaths(...) bind both
// ends first, then search between them.
#include <algorithm>

#include "plan/translator.h"

namespace korvane::plan {

namespace {

// The final return covers values outside the three enumerators, which the switch does not handle.
ExpandDirection direction_of(gql::EdgeDirection direction) {
    switch (direction) {
        case gql::EdgeDirection::Outgoing: return ExpandDirection::Outgoing;
        case gql::EdgeDirection::Incoming: return ExpandDirection::Incoming;
        case gql::EdgeDirection::Undirected: return ExpandDirection::Both;
    }
    return ExpandDirection::Both;
}

}  // namespace

// Whether the name is bound is read before check_kind runs. An unbound node is scanned by its
// first label only and added to the scope. A bound node adds no scan, only its conditions.
Result<LogicalOperator> GqlTranslator::bind_node(LogicalOperator plan, const gql::NodePattern& node,
                                                 const std::string& name, Scope& scope) {
    const bool bound = scope.contains(name);
    if (auto ok = check_kind(scope, name, BindingKind::Node, node.span); !ok) return fail(ok.error());
    auto conditions = node_conditions(node, name, bound ? 0 : 1);
    if (!conditions) return fail(conditions.error());
    if (!bound) {
        NodeScanOp scan{{name, {}}, node.labels.empty()
                                        ? std::nullopt
                                        : std::optional<std::string>(node.labels.front())};
        LogicalOperator scanned{std::move(scan), {}};
        // With nothing planned yet, the scan becomes the plan. Otherwise it is cross-joined to the
        // right of the existing plan.
        if (plan.kind() == OperatorKind::Empty) {
            plan = std::move(scanned);
        } else {
            JoinOp cross{JoinType::Cross, {}};
            LogicalOperator joined{std::move(cross), {}};
            joined.inputs.push_back(std::move(plan));
            joined.inputs.push_back(std::move(scanned));
            plan = std::move(joined);
        }
        scope.add(name, BindingKind::Node);
    }
    // A Filter is added only when there are conditions.
    if (conditions->empty()) return plan;
    return make_unary_operator(FilterOp{make_conjunction(std::move(*conditions))}, std::move(plan));
}

// Both ends are bound before the search: start first, then target, with anonymous ends given fresh
// names. The Expand goes on top of the result, from `from` to the bound target. The function name
// is compared in lower case, so any casing works.
Result<LogicalOperator> GqlTranslator::add_shortest_path(LogicalOperator plan,
                                                         const gql::Pattern& pattern,
                                                         Scope& scope) {
    std::string lower_name = *pattern.path_function;
    std::transform(lower_name.begin(), lower_name.end(), lower_name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (pattern.edges.size() != 1) {
        return semantic_error(*pattern.path_function + " needs a pattern of exactly one edge",
                              pattern.span);
    }
    if (auto ok = check_pattern_kinds(scope, pattern); !ok) return fail(ok.error());
    const auto& edge = pattern.edges[0];
    std::string from = pattern.start.variable ? *pattern.start.variable : fresh_name();
    std::string target = edge.target.variable ? *edge.target.variable : fresh_name();
    auto with_start = bind_node(std::move(plan), pattern.start, from, scope);
    if (!with_start) return with_start;
    auto with_ends = bind_node(std::move(*with_start), edge.target, target, scope);
    if (!with_ends) return with_ends;

    ExpandOp expand{{from, {}}, std::nullopt, {fresh_name(), {}}, direction_of(edge.direction),
                    edge.types};
    expand.from_span = pattern.start.span;
    // Without a written length the search has exactly one hop. A lower bound above 1 is rejected:
    // `*0..3` passes and `*2..5` fails.
    LengthBounds bounds{1, 1};
    if (edge.length) {
        auto range = length_bounds(*edge.length, edge.span);
        if (!range) return fail(range.error());
        bounds = *range;
    }
    if (bounds.lower > 1) {
        return semantic_error("A shortest path's minimum length must be 0 or 1", edge.span);
    }
    expand.length = bounds;
    for (const auto& [key, value] : edge.properties) {
        auto translated = translate_expression(value);
        if (!translated) return fail(translated.error());
        expand.edge_properties.emplace_back(key, std::move(*translated));
    }
    expand.search = lower_name == "allshortestpaths" ? PathSearch::AllShortest : PathSearch::Shortest;
    expand.target = VariableRef{target, {}};
    // This check comes after both ends are bound, so an edge or path name that equals an end's
    // name is reported as already declared.
    for (const auto* name : {&edge.variable, &pattern.path_variable}) {
        if (*name && scope.contains(**name)) {
            return semantic_error("Variable '" + **name + "' already declared", pattern.span);
        }
    }
    if (edge.variable) {
        expand.edge = VariableRef{*edge.variable, {}};
        // The edge variable is bound as an EdgeList.
        scope.add(*edge.variable, BindingKind::EdgeList);
    }
    // The path always gets a name. An unnamed one is bound with the Value kind, a named one as a
    // Path.
    std::string walk = pattern.path_variable ? *pattern.path_variable : fresh_name();
    expand.path = VariableRef{walk, {}};
    scope.add(walk, pattern.path_variable ? BindingKind::Path : BindingKind::Value);
    match_edges_.push_back({walk, edge.types, true});
    return make_unary_operator(std::move(expand), std::move(*with_ends));
}

}  // namespace korvane::plan
