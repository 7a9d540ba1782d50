// The GqlTranslator's statement part: queries as clause lists, UNION, DELETE.
#include "plan/translator.h"

#include <algorithm>

#include "gql/parser.h"

namespace korvane::plan {

// Searches depth-first through every child, stopping at the first aggregate it finds.
bool contains_aggregate(const LogicalExpression& e) {
    if (e.kind == ExpressionKind::Function && is_aggregate(e.function)) return true;
    return std::any_of(e.children.begin(), e.children.end(),
                       [](const auto& child) { return contains_aggregate(child); });
}

Result<LogicalPlan> translate(std::string_view text) {
    auto statement = gql::parse_statement(text);
    if (!statement) return fail(statement.error());
    // The text is passed in so that semantic errors can carry the source along with their span.
    auto root = GqlTranslator(text).translate(*statement);
    if (!root) return fail(root.error());
    return LogicalPlan{std::move(*root), {}};
}

// The counter belongs to the translator, so every part of a UNION draws from it: `_anon_0`,
// `_anon_1`, and so on, never repeated within one statement.
std::string GqlTranslator::fresh_name() { return "_anon_" + std::to_string(anonymous_count_++); }

std::unexpected<Error> GqlTranslator::semantic_error(std::string message, SourceSpan span) const {
    QueryError error{QueryErrorKind::Semantic, std::move(message), std::nullopt, std::nullopt, {}};
    // The span and source are attached only when the source is known and the span covers at least
    // one character.
    if (!source_.empty() && span.end > span.start) {
        error.span = span;
        error.source = std::string(source_);
    }
    return fail(Error::query(std::move(error)));
}

Status GqlTranslator::check_kind(const Scope& scope, const std::string& name, BindingKind wanted,
                                 SourceSpan span) const {
    const auto* bound = scope.find(name);
    // An unbound name passes, since it conflicts with nothing.
    if (!bound || kinds_compatible(bound->kind, wanted)) return {};
    return semantic_error("Type mismatch: variable `" + name + "` is bound to " +
                              std::string(describe(bound->kind)) + " and cannot be used as " +
                              std::string(describe(wanted)),
                          span);
}

Status GqlTranslator::merge_scope(Scope& into, const Scope& from, SourceSpan span) const {
    for (const auto& binding : from) {
        // The check comes before add, because add would silently keep the old kind of a shared
        // name.
        if (auto ok = check_kind(into, binding.name, binding.kind, span); !ok) return ok;
        into.add(binding.name, binding.kind);
    }
    return {};
}

Result<LogicalOperator> GqlTranslator::translate(const gql::Statement& statement) {
    if (auto* query = std::get_if<gql::QueryStatement>(&statement)) return translate_query(*query);
    if (auto* del = std::get_if<gql::DeleteStatement>(&statement)) return translate_delete(*del);
    return fail(Error::internal("Schema statements not yet supported"));
}

namespace {

// The Return of the first part of a union (or the plan's own).
const ReturnOp& first_return(const LogicalOperator& plan) {
    // Follows the first input downward until it reaches a Return.
    const LogicalOperator* op = &plan;
    while (op->kind() != OperatorKind::Return) op = &op->input(0);
    return op->as<ReturnOp>();
}

}  // namespace

namespace {

// Parts [first, last) joined by Union: left-deep for a few, balanced beyond, so that the plan
// of 100,000 parts is 17 levels high. Rows come out in the parts' order either way.
LogicalOperator unite(std::vector<LogicalOperator>& parts, size_t first, size_t last, bool all) {
    // Left-deep joining is used up to 8 parts; larger ranges are split in half. For example, 20
    // parts split into 10 and 10, each of those into 5 and 5, and each 5 is chained with 4 Unions.
    // The left half always holds the earlier parts, so row order is kept.
    constexpr size_t kLeftDeep = 8;
    auto joined = [all](LogicalOperator left, LogicalOperator right) {
        LogicalOperator op{UnionOp{all}, {}};
        op.inputs.push_back(std::move(left));
        op.inputs.push_back(std::move(right));
        return op;
    };
    if (last - first > kLeftDeep) {
        const size_t middle = first + (last - first) / 2;
        return joined(unite(parts, first, middle, all), unite(parts, middle, last, all));
    }
    LogicalOperator result = std::move(parts[first]);
    for (size_t i = first + 1; i < last; ++i) result = joined(std::move(result), std::move(parts[i]));
    return result;
}

}  // namespace

Result<LogicalOperator> GqlTranslator::translate_query(const gql::QueryStatement& query) {
    std::vector<LogicalOperator> parts;
    parts.reserve(query.parts.size());
    // Every part is compared with the first one: same number of columns, and the same column names
    // in the same order.
    for (size_t i = 0; i < query.parts.size(); ++i) {
        auto next = translate_single_query(query.parts[i]);
        if (!next) return next;
        if (i > 0) {
            const auto& left = first_return(parts.front()).items;
            const auto& right = next->as<ReturnOp>().items;
            bool same = left.size() == right.size();
            for (size_t c = 0; same && c < left.size(); ++c) same = left[c].column == right[c].column;
            if (!same) {
                return semantic_error("All sub queries in an UNION must have the same column names",
                                      query.parts[i].span);
            }
            // union_all[k] joins part k to part k+1, so from the third part on each joint is
            // compared with the one before it. For example, `A UNION B UNION ALL C` fails at C.
            // Because of this, the first flag speaks for all of them.
            if (i > 1 && query.union_all[i - 2] != query.union_all[i - 1]) {
                return semantic_error("Invalid combination of UNION and UNION ALL",
                                      query.parts[i].span);
            }
        }
        parts.push_back(std::move(*next));
    }
    if (parts.size() == 1) return std::move(parts.front());
    const bool all = query.union_all.front();
    // One Distinct over the whole union keeps the first of equal rows, as one per step would.
    LogicalOperator plan = unite(parts, 0, parts.size(), all);
    if (!all) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    return plan;
}

Result<LogicalOperator> GqlTranslator::translate_single_query(const gql::SingleQuery& query) {
    Building building;
    for (const auto& clause : query.clauses) {
        if (auto ok = add_clause(building, clause); !ok) return fail(ok.error());
    }
    // A query that does not end in an update keeps the plan its clauses built. Otherwise a Return
    // of the created variables is added; when there are none, that Return has no items, and an
    // always-false Filter sits below it.
    if (!building.ends_with_update) return std::move(building.plan);
    if (building.created.empty()) {
        // Nothing to return: every row is consumed (so every change is made) and dropped.
        building.plan = make_unary_operator(FilterOp{LogicalExpression::make_literal(Value(false))},
                                            std::move(building.plan));
    }
    ReturnOp ret;
    for (const auto& variable : building.created) {
        ret.items.push_back({LogicalExpression::make_variable(variable.name), variable.name});
    }
    return make_unary_operator(std::move(ret), std::move(building.plan));
}

namespace {

// How much higher the plan grows by a clause, at most.
size_t height_of(const gql::Clause& clause) {
    // For example, `MATCH (a)-->(b)-->(c)` counts 2 + 3 + 2·2 = 9. A WITH counts 3 unless it uses
    // DISTINCT, ORDER BY, SKIP or LIMIT, in which case it counts 8.
    constexpr size_t kProjection = 8;  // aggregate, project, distinct, sort, skip, limit, filter
    if (const auto* match = std::get_if<gql::MatchClause>(&clause)) {
        size_t height = 2;  // the WHERE filter and an optional join
        for (const auto& pattern : match->patterns) height += 3 + 2 * pattern.edges.size();
        return height;
    }
    if (const auto* with = std::get_if<gql::WithClause>(&clause)) {
        const auto& body = with->body;
        bool ordered = body.distinct || !body.order_by.empty() || body.skip || body.limit;
        return ordered ? kProjection : 3;
    }
    if (std::holds_alternative<gql::ReturnClause>(clause)) return kProjection;
    return 1;
}

}  // namespace

Status GqlTranslator::add_clause(Building& building, const gql::Clause& clause) {
    // The flag is reset here, so only the rule of the query's last clause decides how the query
    // ends.
    building.ends_with_update = false;
    // The height is charged before the rule runs, so an overlong query fails before its clause is
    // translated. The error carries no span.
    building.depth += height_of(clause);
    if (building.depth > kMaxPlanHeight) {
        return fail(Error::query(QueryError{QueryErrorKind::Syntax, std::string(kPlanTooLong),
                                            std::nullopt, std::nullopt, {}}));
    }
    return std::visit(
        [&](const auto& c) -> Status {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, gql::MatchClause>) return add_match_clause(building, c);
            if constexpr (std::is_same_v<C, gql::UnwindClause>) return add_unwind(building, c);
            if constexpr (std::is_same_v<C, gql::WithClause>) return add_with(building, c);
            if constexpr (std::is_same_v<C, gql::ReturnClause>) return add_return(building, c);
            if constexpr (std::is_same_v<C, gql::CreateClause>) return add_create(building, c);
            if constexpr (std::is_same_v<C, gql::SetClause>) return add_set(building, c.items, false);
            if constexpr (std::is_same_v<C, gql::RemoveClause>) {
                return add_set(building, c.items, true);
            }
            if constexpr (std::is_same_v<C, gql::DeleteClause>) return add_delete(building, c);
            if constexpr (std::is_same_v<C, gql::MergeClause>) return add_merge(building, c);
            if constexpr (std::is_same_v<C, gql::ForeachClause>) return add_foreach(building, c);
            if constexpr (std::is_same_v<C, gql::UnsupportedClause>) {
                return semantic_error(c.keyword + " is not supported", c.span);
            }
        },
        clause);
}

LogicalOperator GqlTranslator::translate_delete(const gql::DeleteStatement& del) {
    // The statement must list at least one variable. Only the first variable is scanned, and each
    // further variable wraps the plan in another DeleteNode.
    const std::string& first = del.variables.front();
    LogicalOperator plan = make_unary_operator(DeleteNodeOp{{first, {}}},
                                               LogicalOperator{NodeScanOp{{first, {}}, {}}, {}});
    for (size_t i = 1; i < del.variables.size(); ++i) {
        plan = make_unary_operator(DeleteNodeOp{{del.variables[i], {}}}, std::move(plan));
    }
    return plan;
}

}  // namespace korvane::plan
