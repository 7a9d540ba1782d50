// The GqlTranslator's MATCH part: patterns to scans, expands, filters and joins.
#include <algorithm>
#include <utility>

#include "plan/translator.h"

namespace korvane::plan {

namespace {

bool in_scope(const std::vector<std::string>& scope, const std::string& name) {
    return std::find(scope.begin(), scope.end(), name) != scope.end();
}

LogicalOperator with_filter(LogicalOperator plan, std::vector<LogicalExpression> conditions) {
    if (conditions.empty()) return plan;
    return make_unary_operator(FilterOp{make_conjunction(std::move(conditions))},
                               std::move(plan));
}

LogicalExpression same_entity(const std::string& fresh, const std::string& bound) {
    return LogicalExpression::make_binary(LogicalExpression::make_variable(fresh), BinaryOp::Eq,
                                          LogicalExpression::make_variable(bound));
}

ExpandDirection direction_of(gql::EdgeDirection direction) {
    switch (direction) {
        case gql::EdgeDirection::Outgoing: return ExpandDirection::Outgoing;
        case gql::EdgeDirection::Incoming: return ExpandDirection::Incoming;
        case gql::EdgeDirection::Undirected: return ExpandDirection::Both;
    }
    return ExpandDirection::Both;
}

// Joins `right` to `left` on the names both bind; a product when they share none.
LogicalOperator join(LogicalOperator left, LogicalOperator right, JoinType type,
                     const std::vector<std::string>& left_scope,
                     const std::vector<std::string>& right_scope) {
    JoinOp op{type, {}};
    for (const auto& name : right_scope) {
        if (in_scope(left_scope, name)) op.keys.push_back({name, {}});
    }
    if (op.keys.empty() && type == JoinType::Inner) op.type = JoinType::Cross;
    LogicalOperator result{std::move(op), {}};
    result.inputs.push_back(std::move(left));
    result.inputs.push_back(std::move(right));
    return result;
}

// Two edge patterns may bind the same edge unless they name one variable (then they are that
// edge) or list types with none in common.
bool may_coincide(const gql::EdgePattern& a, const gql::EdgePattern& b) {
    if (a.variable && b.variable && *a.variable == *b.variable) return false;
    if (a.types.empty() || b.types.empty()) return true;
    return std::any_of(a.types.begin(), a.types.end(), [&](const std::string& type) {
        return std::find(b.types.begin(), b.types.end(), type) != b.types.end();
    });
}

std::vector<const gql::EdgePattern*> clause_edges(const gql::MatchClause& clause) {
    std::vector<const gql::EdgePattern*> edges;
    for (const auto& pattern : clause.patterns) {
        for (const auto& edge : pattern.edges) edges.push_back(&edge);
    }
    return edges;
}

// The edges that some other edge of the clause could coincide with.
std::vector<const gql::EdgePattern*> edges_needing_names(
    const std::vector<const gql::EdgePattern*>& edges) {
    std::vector<const gql::EdgePattern*> named;
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = 0; j < edges.size(); ++j) {
            if (i != j && may_coincide(*edges[i], *edges[j])) {
                named.push_back(edges[i]);
                break;
            }
        }
    }
    return named;
}

// r1 <> r2 for every pair of edges of different patterns that could coincide (pairs within a
// pattern are kept apart as it is expanded); `variables` are the names `named` were bound to.
std::vector<LogicalExpression> distinct_edges(const std::vector<const gql::EdgePattern*>& named,
                                              const std::vector<std::string>& variables,
                                              const std::vector<size_t>& patterns) {
    std::vector<LogicalExpression> conditions;
    for (size_t i = 0; i < named.size(); ++i) {
        for (size_t j = i + 1; j < named.size(); ++j) {
            if (patterns[i] == patterns[j] || !may_coincide(*named[i], *named[j])) continue;
            conditions.push_back(LogicalExpression::make_binary(
                LogicalExpression::make_variable(variables[i]), BinaryOp::Ne,
                LogicalExpression::make_variable(variables[j])));
        }
    }
    return conditions;
}

}  // namespace

Status GqlTranslator::add_match_clause(Building& building, const gql::MatchClause& clause) {
    for (const auto& pattern : clause.patterns) {
        if (pattern.path_variable || pattern.path_function) {
            return semantic_error("Path variables are not supported", pattern.span);
        }
        for (const auto& edge : pattern.edges) {
            if (edge.length) return semantic_error("Variable-length edges are not supported", edge.span);
        }
    }
    Scope& scope = building.scope;
    bool standalone = clause.optional;
    std::optional<LogicalExpression> condition;
    if (clause.where) {
        auto predicate = translate_expression(*clause.where);
        if (!predicate) return fail(predicate.error());
        condition = std::move(*predicate);
    }
    // An optional part whose condition reads the required part's variables extends a copy of
    // the required rows and is joined back to them on all their variables. To be exact with
    // repeated required rows, every element of its pattern is named and its rows made
    // distinct, so each distinct required row meets each of its matches once; null keys
    // match, so a required row holding a null still meets its matches.
    bool extends_required = false;
    if (standalone && condition) {
        for_each_variable(*condition, [&](const VariableRef& ref) {
            if (in_scope(scope, ref.name)) extends_required = true;
        });
    }
    Scope clause_scope = extends_required ? scope : Scope{};
    Scope& target_scope = standalone ? clause_scope : scope;
    LogicalOperator target = !standalone      ? std::move(building.plan)
                             : extends_required ? LogicalOperator(building.plan)
                                                : LogicalOperator{EmptyOp{}, {}};
    // A subquery inside a pattern's property map translates its own clauses: keep ours aside.
    auto edges = clause_edges(clause);
    auto outer_named =
        std::exchange(edges_to_name_, extends_required ? edges : edges_needing_names(edges));
    auto outer_edges = std::exchange(clause_edges_, {});
    auto outer_patterns = std::exchange(clause_edge_patterns_, {});
    for (const auto& pattern : clause.patterns) {
        auto next = add_pattern(std::move(target), pattern, target_scope);
        if (!next) return fail(next.error());
        target = std::move(*next);
    }
    target = with_filter(std::move(target),
                         distinct_edges(edges_to_name_, clause_edges_, clause_edge_patterns_));
    edges_to_name_ = std::move(outer_named);
    clause_edges_ = std::move(outer_edges);
    clause_edge_patterns_ = std::move(outer_patterns);
    if (condition) {
        // The condition belongs to the clause: for OPTIONAL MATCH it decides which optional
        // rows join, never which required rows survive.
        target = make_unary_operator(FilterOp{std::move(*condition)}, std::move(target));
    }
    if (extends_required) target = make_unary_operator(DistinctOp{}, std::move(target));
    if (!standalone) {
        building.plan = std::move(target);
        return {};
    }
    building.plan = join(std::move(building.plan), std::move(target), JoinType::Left, scope,
                         clause_scope);
    if (extends_required) building.plan.as<JoinOp>().null_keys_match = true;
    for (auto& name : clause_scope) {
        if (!in_scope(scope, name)) scope.push_back(std::move(name));
    }
    return {};
}

Result<LogicalOperator> GqlTranslator::translate_exists(const gql::SingleQuery& query) {
    Building building;
    for (const auto& clause : query.clauses) {
        if (auto ok = add_clause(building, clause); !ok) return fail(ok.error());
    }
    return std::move(building.plan);
}

Result<LogicalOperator> GqlTranslator::add_pattern(LogicalOperator plan,
                                                   const gql::Pattern& pattern, Scope& scope) {
    std::string start = pattern.start.variable ? *pattern.start.variable : fresh_name();
    if (in_scope(scope, start)) {
        // The start node is bound: the pattern continues from it.
        auto conditions = node_conditions(pattern.start, start, 0);
        if (!conditions) return fail(conditions.error());
        return add_edges(with_filter(std::move(plan), std::move(*conditions)), start, pattern,
                         scope);
    }
    const auto& labels = pattern.start.labels;
    NodeScanOp scan{{start, {}}, labels.empty() ? std::nullopt
                                                : std::optional<std::string>(labels.front())};
    auto conditions = node_conditions(pattern.start, start, 1);
    if (!conditions) return fail(conditions.error());
    Scope pattern_scope{start};
    auto built = add_edges(with_filter(LogicalOperator{std::move(scan), {}}, std::move(*conditions)),
                           start, pattern, pattern_scope);
    if (!built) return built;
    if (plan.kind() == OperatorKind::Empty) {
        scope = std::move(pattern_scope);
        return built;
    }
    LogicalOperator joined = join(std::move(plan), std::move(*built), JoinType::Inner, scope,
                                  pattern_scope);
    for (auto& name : pattern_scope) {
        if (!in_scope(scope, name)) scope.push_back(std::move(name));
    }
    return joined;
}

Result<LogicalOperator> GqlTranslator::add_edges(LogicalOperator plan, std::string from,
                                                 const gql::Pattern& pattern, Scope& scope) {
    const size_t pattern_ordinal = pattern_ordinal_++;
    const size_t first_of_pattern = clause_edges_.size();
    for (const auto& edge : pattern.edges) {
        std::vector<LogicalExpression> conditions;
        // A variable bound before is reached through a fresh one and an equality.
        auto bind_fresh = [&](const std::string& name) {
            if (!in_scope(scope, name)) {
                scope.push_back(name);
                return name;
            }
            std::string fresh = fresh_name();
            conditions.push_back(same_entity(fresh, name));
            return fresh;
        };
        std::string to_name = edge.target.variable ? *edge.target.variable : fresh_name();
        ExpandOp expand{{from, {}}, std::nullopt, {}, direction_of(edge.direction), edge.types};
        std::optional<std::string> edge_name = edge.variable;
        const bool kept_apart = std::find(edges_to_name_.begin(), edges_to_name_.end(),
                                          &edge) != edges_to_name_.end();
        if (!edge_name && (kept_apart || !edge.properties.empty())) edge_name = fresh_name();
        // Patterns are translated in clause order, so names line up with edges_to_name_.
        // Each edge is kept apart from the earlier edges of its pattern right after it is
        // expanded, so a long chain never enumerates walks that reuse an edge.
        if (kept_apart) {
            for (size_t k = first_of_pattern; k < clause_edges_.size(); ++k) {
                if (!may_coincide(*edges_to_name_[k], edge)) continue;
                conditions.push_back(LogicalExpression::make_binary(
                    LogicalExpression::make_variable(*edge_name), BinaryOp::Ne,
                    LogicalExpression::make_variable(clause_edges_[k])));
            }
            clause_edges_.push_back(*edge_name);
            clause_edge_patterns_.push_back(pattern_ordinal);
        }
        if (edge_name) expand.edge = VariableRef{bind_fresh(*edge_name), {}};
        for (const auto& [key, value] : edge.properties) {
            auto translated = translate_expression(value);
            if (!translated) return fail(translated.error());
            conditions.push_back(LogicalExpression::make_binary(
                LogicalExpression::make_property(*edge_name, key), BinaryOp::Eq,
                std::move(*translated)));
        }
        expand.to = {bind_fresh(to_name), {}};
        auto target_conditions = node_conditions(edge.target, to_name, 0);
        if (!target_conditions) return fail(target_conditions.error());
        for (auto& c : *target_conditions) conditions.push_back(std::move(c));
        plan = with_filter(make_unary_operator(std::move(expand), std::move(plan)),
                           std::move(conditions));
        from = to_name;
    }
    return plan;
}

Result<std::vector<LogicalExpression>> GqlTranslator::node_conditions(
    const gql::NodePattern& node, const std::string& variable, size_t first_label) {
    std::vector<LogicalExpression> conditions;
    for (size_t i = first_label; i < node.labels.size(); ++i) {
        std::vector<LogicalExpression> args;
        args.push_back(LogicalExpression::make_variable(variable));
        args.push_back(LogicalExpression::make_literal(Value(node.labels[i])));
        conditions.push_back(LogicalExpression::make_function("haslabel", std::move(args)));
    }
    if (node.parameter_map) {
        return semantic_error("A parameter map is not supported in a MATCH pattern",
                              node.parameter_map->span);
    }
    for (const auto& [key, value] : node.properties) {
        auto translated = translate_expression(value);
        if (!translated) return fail(translated.error());
        conditions.push_back(LogicalExpression::make_binary(
            LogicalExpression::make_property(variable, key), BinaryOp::Eq,
            std::move(*translated)));
    }
    return conditions;
}

}  // namespace korvane::plan
