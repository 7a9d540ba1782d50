// The GqlTranslator's UNWIND and CREATE/INSERT part.
#include <string>

#include "plan/translator.h"

namespace korvane::plan {

// The variable must be new. It is bound with the Unknown kind, and the Unwind goes on top of the
// current plan.
Status GqlTranslator::add_unwind(Building& building, const gql::UnwindClause& unwind) {
    if (building.scope.contains(unwind.variable)) {
        return semantic_error("Variable `" + unwind.variable + "` already declared", unwind.span);
    }
    auto list = translate_expression(unwind.list);
    if (!list) return fail(list.error());
    building.plan = make_unary_operator(UnwindOp{std::move(*list), {unwind.variable, {}}},
                                        std::move(building.plan));
    building.scope.add(unwind.variable, BindingKind::Unknown);
    return {};
}

// Entries are translated in the map's order, and the first one that fails aborts with its error.
Result<PropertyAssignments> GqlTranslator::translate_properties(const gql::PropertyMap& map) {
    PropertyAssignments assignments;
    assignments.reserve(map.size());
    for (const auto& [key, value] : map) {
        auto translated = translate_expression(value);
        if (!translated) return fail(translated.error());
        assignments.emplace_back(PropertyName{key, {}}, std::move(*translated));
    }
    return assignments;
}

namespace {

// True when an assignment reads a name bound at or after position `first` of `scope`.
bool reads_bound_since(const PropertyAssignments& assignments, const TranslationScope& scope,
                       size_t first) {
    // Once a read is found, the callback ignores the rest. Names the scope does not hold give no
    // position and never count.
    bool found = false;
    for (const auto& assignment : assignments) {
        for_each_variable(assignment.second, [&](const VariableRef& ref) {
            if (found) return;
            const auto position = scope.position(ref.name);
            found = position && *position >= first;
        });
    }
    return found;
}

}  // namespace

// When the scope has not grown since operator_start, nothing is split. In `CREATE (a), (b {x:
// a.x})`, a is bound at operator_start and b's map reads it, so the CreateOp holding a is pushed
// and b goes into a new one above it.
Status GqlTranslator::add_create(Building& building, const gql::CreateClause& create) {
    CreateOp op;
    Scope& scope = building.scope;
    // `op` creates the entities bound from this scope position on. An element whose map
    // reads one of them is created by a later operator, once they exist.
    size_t operator_start = scope.size();
    auto start_new_operator_if_read = [&](const PropertyAssignments& assignments) {
        if (scope.size() == operator_start ||
            !reads_bound_since(assignments, scope, operator_start)) {
            return;
        }
        building.plan = make_unary_operator(std::move(op), std::move(building.plan));
        op = CreateOp{};
        operator_start = scope.size();
    };
    // The variable of a node pattern: an existing node when bound, else a new one.
    auto node_variable = [&](const gql::NodePattern& node, bool lone) -> Result<std::string> {
        // A parameter map on a node is rejected before anything else.
        if (node.parameter_map) {
            return semantic_error("A parameter map is not supported in CREATE; write "
                                  "{k: $map.k, ...}",
                                  node.parameter_map->span);
        }
        // A bound node can be reused only as an endpoint with no labels and no property map. A
        // lone `CREATE (a)` with a bound is an error.
        if (node.variable && scope.contains(*node.variable)) {
            if (lone || !node.labels.empty() || node.has_property_map) {
                return semantic_error("Variable `" + *node.variable + "` already declared",
                                      node.span);
            }
            if (auto ok = check_kind(scope, *node.variable, BindingKind::Node, node.span); !ok) {
                return fail(ok.error());
            }
            return *node.variable;
        }
        std::string name = node.variable ? *node.variable : fresh_name();
        auto properties = translate_properties(node.properties);
        if (!properties) return fail(properties.error());
        // The split is decided before the node enters the scope, so its own map never counts as
        // reading it.
        start_new_operator_if_read(*properties);
        op.nodes.push_back({{name, {}}, node.labels, std::move(*properties)});
        scope.add(name, BindingKind::Node);
        // Only new nodes are recorded in `created`; edges are not.
        building.created.push_back({name, {}});
        return name;
    };
    for (const auto& pattern : create.patterns) {
        if (pattern.path_variable || pattern.path_function) {
            return semantic_error("Path variables are not supported in CREATE", pattern.span);
        }
        auto from = node_variable(pattern.start, pattern.edges.empty());
        if (!from) return fail(from.error());
        for (const auto& edge : pattern.edges) {
            if (edge.types.size() != 1) {
                return semantic_error(
                    "Exactly one relationship type must be specified for CREATE", edge.span);
            }
            if (edge.direction == gql::EdgeDirection::Undirected) {
                return semantic_error("Only directed relationships are supported in CREATE",
                                      edge.span);
            }
            if (edge.length) {
                return semantic_error("Variable length relationships cannot be used in CREATE",
                                      edge.span);
            }
            // The edge name is checked before the target node is bound.
            if (edge.variable && scope.contains(*edge.variable)) {
                return semantic_error("Variable `" + *edge.variable + "` already declared",
                                      edge.span);
            }
            auto to = node_variable(edge.target, false);
            if (!to) return fail(to.error());
            auto properties = translate_properties(edge.properties);
            if (!properties) return fail(properties.error());
            // The split check runs before the edge's name is added, as for nodes.
            start_new_operator_if_read(*properties);
            std::string name = edge.variable ? *edge.variable : fresh_name();
            scope.add(name, BindingKind::Edge);
            // Incoming edges are stored with their ends swapped, so `(a)<-[:T]-(b)` creates an
            // edge from b to a.
            bool incoming = edge.direction == gql::EdgeDirection::Incoming;
            op.edges.push_back({{name, {}},
                                {incoming ? *to : *from, {}},
                                {incoming ? *from : *to, {}},
                                edge.types.front(),
                                std::move(*properties)});
            *from = std::move(*to);
        }
    }
    // The last operator is pushed whether or not it received any entities.
    building.plan = make_unary_operator(std::move(op), std::move(building.plan));
    building.ends_with_update = true;
    return {};
}

}  // namespace korvane::plan
