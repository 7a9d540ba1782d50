// The GqlTranslator's subquery expressions: EXISTS { ... }, pattern predicates and pattern
// comprehensions, each a plan of its own bound in the query's id space.
#include "plan/translator.h"

namespace korvane::plan {

namespace {

// The names a pattern writes, in order.
std::vector<std::string> pattern_names(const gql::Pattern& pattern) {
    std::vector<std::string> names;
    auto add = [&](const std::optional<std::string>& name) {
        if (name) names.push_back(*name);
    };
    add(pattern.path_variable);
    add(pattern.start.variable);
    for (const auto& edge : pattern.edges) {
        add(edge.variable);
        add(edge.target.variable);
    }
    return names;
}

}  // namespace

bool GqlTranslator::is_pattern_predicate(const gql::Expression& e) {
    const auto* subquery = std::get_if<gql::ExistsSubquery>(&e.node);
    return subquery && subquery->form == gql::SubqueryForm::Predicate;
}

Result<LogicalExpression> GqlTranslator::translate_subquery_expression(
    const gql::ExistsSubquery& subquery, SourceSpan span) {
    // The subquery's MATCH clauses must not disturb the uniqueness test of the MATCH whose
    // pattern or condition holds the subquery.
    auto saved_edges = match_edges_;
    const bool saved_may_meet = edges_may_meet_;
    auto plan = translate_exists(*subquery.query);
    match_edges_ = std::move(saved_edges);
    edges_may_meet_ = saved_may_meet;
    if (!plan) return fail(plan.error());
    auto e = LogicalExpression::make_exists(std::move(*plan));
    switch (subquery.form) {
        case gql::SubqueryForm::Exists: break;
        case gql::SubqueryForm::Predicate: {
            // A pattern predicate tests what is bound; the binder checks these names are.
            const auto& match = std::get<gql::MatchClause>(subquery.query->clauses.front());
            e.keys = pattern_names(match.patterns.front());
            if (e.keys.empty()) {
                return semantic_error("A pattern predicate needs a bound variable", span);
            }
            break;
        }
        case gql::SubqueryForm::List: e.name = kListComprehension; break;
    }
    return e;
}

}  // namespace korvane::plan
