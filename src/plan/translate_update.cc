// The GqlTranslator's UNWIND and CREATE/INSERT part.
#include <algorithm>
#include <unordered_set>

#include "plan/translator.h"

namespace korvane::plan {

namespace {

bool in_scope(const std::vector<std::string>& scope, const std::string& name) {
    return std::find(scope.begin(), scope.end(), name) != scope.end();
}

}  // namespace

Status GqlTranslator::add_unwind(Building& building, const gql::UnwindClause& unwind) {
    if (in_scope(building.scope, unwind.variable)) {
        return semantic_error("Variable `" + unwind.variable + "` already declared", unwind.span);
    }
    auto list = translate_expression(unwind.list);
    if (!list) return fail(list.error());
    building.plan = make_unary_operator(UnwindOp{std::move(*list), {unwind.variable, {}}},
                                        std::move(building.plan));
    building.scope.push_back(unwind.variable);
    return {};
}

Result<PropertyAssignments> GqlTranslator::translate_properties(const gql::PropertyMap& map) {
    PropertyAssignments assignments;
    for (const auto& [key, value] : map) {
        auto translated = translate_expression(value);
        if (!translated) return fail(translated.error());
        assignments.emplace_back(PropertyName{key, {}}, std::move(*translated));
    }
    return assignments;
}

Status GqlTranslator::add_create(Building& building, const gql::CreateClause& create) {
    CreateOp op;
    Scope& scope = building.scope;
    // A set beside the scope: a clause of many patterns looks names up in constant time.
    std::unordered_set<std::string> bound(scope.begin(), scope.end());
    auto in_scope = [&bound](const Scope&, const std::string& name) { return bound.contains(name); };
    auto bind = [&](const std::string& name) {
        scope.push_back(name);
        bound.insert(name);
    };
    // The variable of a node pattern: an existing node when bound, else a new one.
    auto node_variable = [&](const gql::NodePattern& node, bool lone) -> Result<std::string> {
        if (node.parameter_map) {
            return semantic_error("A parameter map is not supported in CREATE; write "
                                  "{k: $map.k, ...}",
                                  node.parameter_map->span);
        }
        if (node.variable && in_scope(scope, *node.variable)) {
            if (lone || !node.labels.empty() || node.map_written) {
                return semantic_error("Variable `" + *node.variable + "` already declared",
                                      node.span);
            }
            return *node.variable;
        }
        std::string name = node.variable ? *node.variable : fresh_name();
        auto properties = translate_properties(node.properties);
        if (!properties) return fail(properties.error());
        op.nodes.push_back({{name, {}}, node.labels, std::move(*properties)});
        bind(name);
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
            if (edge.variable && in_scope(scope, *edge.variable)) {
                return semantic_error("Variable `" + *edge.variable + "` already declared",
                                      edge.span);
            }
            auto to = node_variable(edge.target, false);
            if (!to) return fail(to.error());
            auto properties = translate_properties(edge.properties);
            if (!properties) return fail(properties.error());
            std::string name = edge.variable ? *edge.variable : fresh_name();
            bind(name);
            bool incoming = edge.direction == gql::EdgeDirection::Incoming;
            op.edges.push_back({{name, {}},
                                {incoming ? *to : *from, {}},
                                {incoming ? *from : *to, {}},
                                edge.types.front(),
                                std::move(*properties)});
            *from = std::move(*to);
        }
    }
    building.plan = make_unary_operator(std::move(op), std::move(building.plan));
    building.ends_with_update = true;
    return {};
}

}  // namespace korvane::plan
