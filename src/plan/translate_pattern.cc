// The GqlTranslator's MATCH part: patterns to scans, expands, filters and joins.
#include <algorithm>
#include <utility>

#include "gql/syntax_walk.h"
#include "plan/translator.h"

namespace korvane::plan {

namespace {

// Callers can pass an empty list freely: the plan then comes back untouched, and otherwise all
// conditions become one Filter over their conjunction.
LogicalOperator with_filter(LogicalOperator plan, std::vector<LogicalExpression> conditions) {
    if (conditions.empty()) return plan;
    return make_unary_operator(FilterOp{make_conjunction(std::move(conditions))},
                               std::move(plan));
}

// Used when a pattern names an element that is already bound: the expand binds a fresh column, and
// this equality keeps only rows where that column holds the same entity as the earlier binding.
LogicalExpression same_entity(const std::string& fresh, const std::string& bound) {
    return LogicalExpression::make_binary(LogicalExpression::make_variable(fresh), BinaryOp::Eq,
                                          LogicalExpression::make_variable(bound));
}

// Maps the parser's edge direction to the expand's direction; an undirected edge is expanded both
// ways.
ExpandDirection direction_of(gql::EdgeDirection direction) {
    switch (direction) {
        case gql::EdgeDirection::Outgoing: return ExpandDirection::Outgoing;
        case gql::EdgeDirection::Incoming: return ExpandDirection::Incoming;
        case gql::EdgeDirection::Undirected: return ExpandDirection::Both;
    }
    // Reached only for a value outside the three enumerators; such an edge is treated as
    // undirected.
    return ExpandDirection::Both;
}

// Joins `right` to `left` on the names both bind; a product when they share none.
LogicalOperator join(LogicalOperator left, LogicalOperator right, JoinType type,
                     const TranslationScope& left_scope, const TranslationScope& right_scope) {
    // The keys are the names of right_scope, in its order, that left_scope also binds. For
    // example, left binding a,b and right binding b,c join on b.
    JoinOp op{type, {}};
    for (const auto& binding : right_scope) {
        if (left_scope.contains(binding.name)) op.keys.push_back({binding.name, {}});
    }
    // Only an inner join turns into a cross product when nothing is shared; a left join keeps its
    // type with an empty key list.
    if (op.keys.empty() && type == JoinType::Inner) op.type = JoinType::Cross;
    LogicalOperator result{std::move(op), {}};
    result.inputs.push_back(std::move(left));
    result.inputs.push_back(std::move(right));
    return result;
}

// Two edge patterns can bind one edge unless their type lists are disjoint.
bool types_may_meet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // An empty type list admits every type, so it can meet any list. For example, {A,B} against
    // {C} gives false, and {A} against {} gives true.
    if (a.empty() || b.empty()) return true;
    return std::any_of(a.begin(), a.end(), [&](const std::string& t) {
        return std::find(b.begin(), b.end(), t) != b.end();
    });
}

// Recurses through the whole expression and is true when any Variable in it names a binding of the
// scope. Once found is true, the remaining children are still visited but no longer recursed into.
bool reads_scope(const gql::Expression& e, const TranslationScope& scope) {
    if (const auto* variable = std::get_if<gql::Variable>(&e.node)) {
        return scope.contains(variable->name);
    }
    bool found = false;
    gql::for_each_child(e, [&](const gql::Expression& child) {
        found = found || reads_scope(child, scope);
    });
    return found;
}

// True when a property map of the pattern reads a variable bound before the pattern.
bool pattern_reads_scope(const gql::Pattern& pattern, const TranslationScope& scope) {
    // Only property-map values are inspected: the start node's, then each edge's own and its
    // target's. Labels and types never read variables.
    auto map_reads = [&](const gql::PropertyMap& map) {
        return std::any_of(map.begin(), map.end(),
                           [&](const auto& entry) { return reads_scope(entry.second, scope); });
    };
    if (map_reads(pattern.start.properties)) return true;
    return std::any_of(pattern.edges.begin(), pattern.edges.end(), [&](const auto& edge) {
        return map_reads(edge.properties) || map_reads(edge.target.properties);
    });
}

// Collects the edges of every pattern in the clause and compares each pair, including pairs from
// the same pattern. With fewer than two edges the answer is false.
bool may_share_an_edge(const std::vector<gql::Pattern>& patterns) {
    std::vector<const gql::EdgePattern*> edges;
    for (const auto& pattern : patterns) {
        for (const auto& edge : pattern.edges) edges.push_back(&edge);
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            if (types_may_meet(edges[i]->types, edges[j]->types)) return true;
        }
    }
    return false;
}

}  // namespace

Status GqlTranslator::add_match_clause(Building& building, const gql::MatchClause& clause) {
    Scope& scope = building.scope;
    // Only an OPTIONAL MATCH is built apart and left-joined. A plain MATCH extends building.plan
    // and building.scope in place.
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
    // The optional part extends the required rows when its WHERE reads any variable that is
    // already in scope.
    if (standalone && condition) {
        for_each_variable(*condition, [&](const VariableRef& ref) {
            if (scope.contains(ref.name)) extends_required = true;
        });
    }
    // The same holds when a property map reads such a variable, but only if there are required
    // rows at all.
    if (standalone && building.plan.kind() != OperatorKind::Empty) {
        for (const auto& pattern : clause.patterns) {
            extends_required = extends_required || pattern_reads_scope(pattern, scope);
        }
    }
    // When extending, the clause starts from a copy of the required scope, so its patterns reuse
    // those bindings and the join later keys on all of them.
    Scope clause_scope = extends_required ? scope : Scope{};
    Scope& target_scope = standalone ? clause_scope : scope;
    // A plain MATCH consumes the plan. An extending optional part copies it, because building.plan
    // is still needed as the left side of the join. Any other optional part starts from Empty.
    LogicalOperator target = !standalone      ? std::move(building.plan)
                             : extends_required ? LogicalOperator(building.plan)
                                                : LogicalOperator{EmptyOp{}, {}};
    // Set after the condition: an EXISTS in it translates a MATCH of its own.
    match_edges_.clear();
    // An optional part that extends the required rows names every edge, so its matches stay
    // distinct rows.
    edges_may_meet_ = extends_required || may_share_an_edge(clause.patterns);
    // Patterns chain onto one plan. Each one sees the bindings the earlier ones added to
    // target_scope.
    for (const auto& pattern : clause.patterns) {
        auto next = pattern.path_function
                        ? add_shortest_path(std::move(target), pattern, target_scope)
                        : add_pattern(std::move(target), pattern, target_scope);
        if (!next) return fail(next.error());
        target = std::move(*next);
    }
    // The edge-uniqueness filter sits below the WHERE filter. It also empties match_edges_ for the
    // next clause.
    if (auto unique = distinct_edges_condition()) {
        target = make_unary_operator(FilterOp{std::move(*unique)}, std::move(target));
    }
    if (condition) {
        // The WHERE is checked against target_scope, so variables bound by this clause's patterns
        // have their kinds known.
        if (auto ok = check_condition(*condition, target_scope, clause.where->span); !ok) {
            return ok;
        }
        // The condition belongs to the clause: for OPTIONAL MATCH it decides which optional
        // rows join, never which required rows survive.
        target = make_unary_operator(FilterOp{std::move(*condition)}, std::move(target));
    }
    // Makes the extended rows distinct. Repeated required rows then each meet each match once
    // through the join.
    if (extends_required) target = make_unary_operator(DistinctOp{}, std::move(target));
    if (!standalone) {
        building.plan = std::move(target);
        return {};
    }
    // A left join keeps every required row; one with no optional match gets nulls in the clause's
    // new columns.
    building.plan = join(std::move(building.plan), std::move(target), JoinType::Left, scope,
                         clause_scope);
    // When extending, the keys are all required variables. Null-matching keys let a required row
    // that holds a null still find its matches.
    if (extends_required) building.plan.as<JoinOp>().null_keys_match = true;
    // Adds the optional part's new bindings to the building's scope; a conflict reported by
    // merge_scope fails the clause.
    return merge_scope(scope, clause_scope, clause.span);
}

// Within one MATCH an edge is bound at most once per row. A single walk keeps its own
// edges apart, and edges of disjoint types never meet; anything else needs a test.
std::optional<LogicalExpression> GqlTranslator::distinct_edges_condition() {
    // Taking the list and clearing it leaves the member empty for the next MATCH or EXISTS
    // subquery.
    std::vector<MatchEdge> edges = std::move(match_edges_);
    match_edges_.clear();
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            // Two single edges of one pattern are already separated by their expand's edge group,
            // so they need no pair here.
            const bool kept_apart = !edges[i].walk && !edges[j].walk &&
                                    edges[i].pattern == edges[j].pattern;
            // Every other pair whose types can overlap needs a runtime test.
            if (!kept_apart && types_may_meet(edges[i].types, edges[j].types)) {
                pairs.emplace_back(i, j);
            }
        }
    }
    if (pairs.empty()) return std::nullopt;
    // A walk binds a list of edges, which an inequality between two variables cannot compare, so
    // any walk forces the function form.
    const bool has_walk = std::any_of(edges.begin(), edges.end(),
                                      [](const MatchEdge& e) { return e.walk; });
    // A few single edges compare pairwise, which builds no list per row.
    constexpr size_t kPairwiseLimit = 6;
    // For example, three untyped single edges in three patterns give three pairs and a conjunction
    // of three inequalities. Five such edges give ten pairs, which exceeds the limit of six and so
    // uses the function form.
    if (!has_walk && pairs.size() <= kPairwiseLimit) {
        std::vector<LogicalExpression> differences;
        for (const auto& [i, j] : pairs) {
            differences.push_back(LogicalExpression::make_binary(
                LogicalExpression::make_variable(edges[i].variable), BinaryOp::Ne,
                LogicalExpression::make_variable(edges[j].variable)));
        }
        return make_conjunction(std::move(differences));
    }
    // The function receives every recorded edge and walk variable, not only those that appear in
    // pairs.
    std::vector<LogicalExpression> args;
    for (const auto& edge : edges) args.push_back(LogicalExpression::make_variable(edge.variable));
    return LogicalExpression::make_function("edges distinct", std::move(args));
}

Status GqlTranslator::check_condition(const LogicalExpression& condition,
                                      const TranslationScope& scope, SourceSpan span) const {
    // Only AND, OR, XOR and NOT are descended into; any other expression is a leaf that must
    // itself be a boolean value.
    const bool logical = (condition.kind == ExpressionKind::Binary &&
                          (condition.binary_op == BinaryOp::And ||
                           condition.binary_op == BinaryOp::Or ||
                           condition.binary_op == BinaryOp::Xor)) ||
                         (condition.kind == ExpressionKind::Unary &&
                          condition.unary_op == UnaryOp::Not);
    if (logical) {
        for (const auto& operand : condition.children) {
            if (auto ok = check_condition(operand, scope, span); !ok) return ok;
        }
        return {};
    }
    const BindingKind kind = kind_of(condition, scope);
    // A leaf whose kind is a plain value or unknown passes. A node, edge, path or other entity
    // kind is rejected. For example, WHERE n AND n.p > 1 with n a node fails on the leaf n.
    if (kind == BindingKind::Value || kind == BindingKind::Unknown) return {};
    return semantic_error("Type mismatch: expected a boolean condition, found " +
                              std::string(describe(kind)),
                          span);
}

bool GqlTranslator::meets_earlier_edge(size_t first_of_pattern,
                                       const std::vector<std::string>& types) const {
    // Scans only the entries added since this pattern began, which are its own earlier edges.
    // Walks are skipped because the uniqueness condition handles them instead of the expand.
    for (size_t k = first_of_pattern; k < match_edges_.size(); ++k) {
        const MatchEdge& earlier = match_edges_[k];
        if (!earlier.walk && types_may_meet(earlier.types, types)) return true;
    }
    return false;
}

Result<LogicalOperator> GqlTranslator::translate_exists(const gql::SingleQuery& query) {
    // A fresh Building gives the subquery its own plan and scope. Its MATCH clauses still use the
    // translator's edge members, which is why the outer clause resets them only after translating
    // its WHERE.
    Building building;
    for (const auto& clause : query.clauses) {
        if (auto ok = add_clause(building, clause); !ok) return fail(ok.error());
    }
    return std::move(building.plan);
}

Status GqlTranslator::check_pattern_kinds(const Scope& scope, const gql::Pattern& pattern) const {
    // Unnamed elements pass. A named one must not already be bound with a different kind.
    auto check = [&](const std::optional<std::string>& name, BindingKind kind, SourceSpan span) {
        return name ? check_kind(scope, *name, kind, span) : Status{};
    };
    if (auto ok = check(pattern.start.variable, BindingKind::Node, pattern.start.span); !ok) {
        return ok;
    }
    for (const auto& edge : pattern.edges) {
        // A variable-length edge binds a list of edges, so its name must be an edge list, not a
        // single edge.
        const BindingKind kind = edge.length ? BindingKind::EdgeList : BindingKind::Edge;
        if (auto ok = check(edge.variable, kind, edge.span); !ok) return ok;
        if (auto ok = check(edge.target.variable, BindingKind::Node, edge.target.span); !ok) {
            return ok;
        }
    }
    return {};
}

Result<LogicalOperator> GqlTranslator::add_pattern(LogicalOperator plan,
                                                   const gql::Pattern& pattern, Scope& scope) {
    if (auto ok = check_pattern_kinds(scope, pattern); !ok) return fail(ok.error());
    // An unnamed start node gets a fresh name so that the scan and expands have a column to refer
    // to.
    std::string start = pattern.start.variable ? *pattern.start.variable : fresh_name();
    if (scope.contains(start)) {
        // The start node is bound: the pattern continues from it.
        if (auto ok = check_kind(scope, start, BindingKind::Node, pattern.start.span); !ok) {
            return fail(ok.error());
        }
        // No scan applies labels here, so every label of the start node, from index 0, becomes a
        // filter.
        auto conditions = node_conditions(pattern.start, start, 0);
        if (!conditions) return fail(conditions.error());
        return add_edges(with_filter(std::move(plan), std::move(*conditions)), start, pattern,
                         scope);
    }
    const auto& labels = pattern.start.labels;
    // The scan uses the first label, and node_conditions from index 1 turns the rest into filters.
    // For example, (n:A:B) gives a scan of A and a filter haslabel(n,'B').
    NodeScanOp scan{{start, {}}, labels.empty() ? std::nullopt
                                                : std::optional<std::string>(labels.front())};
    auto conditions = node_conditions(pattern.start, start, 1);
    if (!conditions) return fail(conditions.error());
    // The property filters must see earlier columns, so the scan is joined to the existing rows
    // before the filters apply.
    if (plan.kind() != OperatorKind::Empty && pattern_reads_scope(pattern, scope)) {
        // Its property maps read earlier variables: the pattern grows from the rows so far,
        // whose columns its filters then see.
        Scope start_scope;
        start_scope.add(start, BindingKind::Node);
        // The start node is not yet in scope, so it shares no key and this inner join becomes a
        // cross product.
        LogicalOperator rows = join(std::move(plan), LogicalOperator{std::move(scan), {}},
                                    JoinType::Inner, scope, start_scope);
        if (auto ok = merge_scope(scope, start_scope, pattern.span); !ok) return fail(ok.error());
        return add_edges(with_filter(std::move(rows), std::move(*conditions)), start, pattern,
                         scope);
    }
    // Otherwise the pattern is built alone in its own scope and joined afterwards on any names it
    // shares with the earlier rows.
    Scope pattern_scope;
    pattern_scope.add(start, BindingKind::Node);
    auto built = add_edges(with_filter(LogicalOperator{std::move(scan), {}}, std::move(*conditions)),
                           start, pattern, pattern_scope);
    if (!built) return built;
    // For the first pattern there is nothing to join, so the pattern's scope becomes the scope.
    if (plan.kind() == OperatorKind::Empty) {
        scope = std::move(pattern_scope);
        return built;
    }
    LogicalOperator joined = join(std::move(plan), std::move(*built), JoinType::Inner, scope,
                                  pattern_scope);
    if (auto ok = merge_scope(scope, pattern_scope, pattern.span); !ok) return fail(ok.error());
    return joined;
}

Result<LogicalOperator> GqlTranslator::add_edges(LogicalOperator plan, std::string from,
                                                 const gql::Pattern& pattern, Scope& scope) {
    // The pieces of the path variable: the start node, then per hop an edge and a node, or
    // a walk.
    std::vector<LogicalExpression> path_pieces;
    const bool wants_path = pattern.path_variable.has_value();
    if (wants_path) path_pieces.push_back(LogicalExpression::make_variable(from));
    // Marks where this pattern's edges begin in match_edges_; meets_earlier_edge looks only from
    // here onward.
    const size_t first_of_pattern = match_edges_.size();
    // The ordinal grows with every call, so each pattern gets its own edge group.
    const size_t pattern_ordinal = ++pattern_ordinal_;
    SourceSpan from_span = pattern.start.span;
    for (const auto& edge : pattern.edges) {
        std::vector<LogicalExpression> conditions;
        // A variable bound before is reached through a fresh one and an equality; the caller
        // has checked that it keeps its kind.
        auto bind_fresh = [&](const std::string& name, BindingKind kind) {
            if (!scope.contains(name)) {
                scope.add(name, kind);
                return name;
            }
            std::string fresh = fresh_name();
            conditions.push_back(same_entity(fresh, name));
            return fresh;
        };
        // An unnamed target still needs a column for the next hop to expand from.
        std::string to_name = edge.target.variable ? *edge.target.variable : fresh_name();
        const BindingKind edge_kind = edge.length ? BindingKind::EdgeList : BindingKind::Edge;
        if (edge.variable) {
            if (auto ok = check_kind(scope, *edge.variable, edge_kind, edge.span); !ok) {
                return fail(ok.error());
            }
        }
        ExpandOp expand{{from, {}}, std::nullopt, {}, direction_of(edge.direction), edge.types};
        expand.from_span = from_span;
        std::optional<std::string> edge_name = edge.variable;
        // For a variable-length edge, property values go to the expand itself rather than to a
        // filter after it.
        if (edge.length) {
            auto bounds = length_bounds(*edge.length, edge.span);
            if (!bounds) return fail(bounds.error());
            expand.length = *bounds;
            for (const auto& [key, value] : edge.properties) {
                auto translated = translate_expression(value);
                if (!translated) return fail(translated.error());
                expand.edge_properties.emplace_back(key, std::move(*translated));
            }
            // Uniqueness across hops and the path variable read the walk.
            if (edges_may_meet_ || wants_path) {
                std::string walk = fresh_name();
                expand.path = VariableRef{walk, {}};
                scope.add(walk, BindingKind::Value);
                match_edges_.push_back({walk, edge.types, true});
                if (wants_path) path_pieces.push_back(LogicalExpression::make_variable(walk));
            }
            // A named variable-length edge is bound as an edge list.
            if (edge_name) expand.edge = VariableRef{bind_fresh(*edge_name, edge_kind), {}};
        } else {
            // An unnamed single edge still gets a fresh name when uniqueness, the path or its
            // property filters must refer to it.
            if (!edge_name && (edges_may_meet_ || wants_path || !edge.properties.empty())) {
                edge_name = fresh_name();
            }
            if (edge_name) {
                expand.edge = VariableRef{bind_fresh(*edge_name, edge_kind), {}};
                // Kept apart from the earlier single edges of this pattern by the expand
                // itself, so a long chain never enumerates walks that reuse an edge.
                expand.edge_group = pattern_ordinal;
                // The expand enforces distinctness within its group only when an earlier single
                // edge of this pattern may have the same type.
                expand.distinct_in_group = meets_earlier_edge(first_of_pattern, edge.types);
                match_edges_.push_back({expand.edge->name, edge.types, false, pattern_ordinal});
            }
            // expand.edge is set whenever wants_path holds, because the name was created above in
            // that case.
            if (wants_path) path_pieces.push_back(LogicalExpression::make_variable(expand.edge->name));
            for (const auto& [key, value] : edge.properties) {
                auto translated = translate_expression(value);
                if (!translated) return fail(translated.error());
                conditions.push_back(LogicalExpression::make_binary(
                    LogicalExpression::make_property(*edge_name, key), BinaryOp::Eq,
                    std::move(*translated)));
            }
        }
        // The target must be unbound or already bound as a node.
        if (auto ok = check_kind(scope, to_name, BindingKind::Node, edge.target.span); !ok) {
            return fail(ok.error());
        }
        expand.to = {bind_fresh(to_name, BindingKind::Node), {}};
        // A variable-length hop contributes only its walk to the path; a single hop adds the edge
        // and then its target node.
        if (wants_path && !edge.length) {
            path_pieces.push_back(LogicalExpression::make_variable(expand.to.name));
        }
        // The target is not scanned, so all of its labels, from index 0, are filters.
        auto target_conditions = node_conditions(edge.target, to_name, 0);
        if (!target_conditions) return fail(target_conditions.error());
        for (auto& c : *target_conditions) conditions.push_back(std::move(c));
        // Each hop's expand and its filters stack on the plan built by the previous hop.
        plan = with_filter(make_unary_operator(std::move(expand), std::move(plan)),
                           std::move(conditions));
        // The next hop starts from the pattern's own name for the target; when that name was
        // already bound, the filter has made it equal to the fresh column.
        from = to_name;
        from_span = edge.target.span;
    }
    if (!wants_path) return plan;
    return bind_path(std::move(plan), *pattern.path_variable, std::move(path_pieces), scope,
                     pattern.span);
}

Result<LengthBounds> GqlTranslator::length_bounds(const gql::LengthRange& range,
                                                  SourceSpan span) const {
    // An absent lower bound becomes 1. An absent upper bound stays absent.
    LengthBounds bounds{range.lower.value_or(1), range.upper};
    if (bounds.lower < 0 || (bounds.upper && *bounds.upper < 0)) {
        return semantic_error("A variable-length bound must not be negative", span);
    }
    return bounds;
}

// Projects every variable in scope plus the path built from its pieces.
Result<LogicalOperator> GqlTranslator::bind_path(LogicalOperator plan, const std::string& name,
                                                 std::vector<LogicalExpression> pieces,
                                                 Scope& scope, SourceSpan span) {
    // A path variable must be new; reusing any name that is already bound is an error.
    if (scope.contains(name)) {
        return semantic_error("Variable '" + name + "' already declared", span);
    }
    ProjectOp project;
    // The projection keeps every binding in scope, fresh names included, so later operators still
    // see them.
    for (const auto& binding : scope) {
        project.projections.push_back(
            {LogicalExpression::make_variable(binding.name), {binding.name, {}}});
    }
    // The path column is built from the start node and the per-hop pieces collected in add_edges.
    project.projections.push_back(
        {LogicalExpression::make_function("build path", std::move(pieces)), {name, {}}});
    scope.add(name, BindingKind::Path);
    return make_unary_operator(std::move(project), std::move(plan));
}

Result<std::vector<LogicalExpression>> GqlTranslator::node_conditions(
    const gql::NodePattern& node, const std::string& variable, size_t first_label) {
    std::vector<LogicalExpression> conditions;
    // Labels from first_label onward each become a haslabel test on the variable.
    for (size_t i = first_label; i < node.labels.size(); ++i) {
        std::vector<LogicalExpression> args;
        args.push_back(LogicalExpression::make_variable(variable));
        args.push_back(LogicalExpression::make_literal(Value(node.labels[i])));
        conditions.push_back(LogicalExpression::make_function("haslabel", std::move(args)));
    }
    // Checked after the labels are collected; a parameter map fails the pattern whatever its
    // labels are.
    if (node.parameter_map) {
        return semantic_error("A parameter map is not supported in a MATCH pattern",
                              node.parameter_map->span);
    }
    // Each property entry becomes an equality between the variable's property and the translated
    // value.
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
