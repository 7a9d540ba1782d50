#include "plan/translator.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "gql/parser.h"
#include "plan/constant_folder.h"

namespace korvane::plan {

namespace {

std::unexpected<Error> semantic_error(std::string message) {
    return fail(Error::query(QueryError{QueryErrorKind::Semantic, std::move(message), {}, {}, {}}));
}

// The default column name of an item: n, n.name, count(...), Int64(1), or expr.
std::string column_name(const LogicalExpression& e) {
    switch (e.kind) {
        case ExpressionKind::Variable: return e.variable.name;
        case ExpressionKind::Property: return e.variable.name + "." + e.property.text;
        case ExpressionKind::Function: {
            // Function names are case-insensitive; the column is named in lower case.
            std::string name = e.name;
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return name + "(...)";
        }
        case ExpressionKind::Literal: return e.literal.debug_text();
        default: return "expr";
    }
}

LogicalExpression variable_of(const VariableRef& ref) {
    return LogicalExpression::make_variable(ref.name);
}

// Replaces, bottom-up, each aggregate call by a variable of a new aggregate, and each
// sub-expression equal to a grouping key by the key's variable.
struct AggregateExtractor {
    const std::vector<Projection>& group_by;
    std::vector<AggregateExpr>& aggregates;
    std::function<std::string()> fresh_name;

    LogicalExpression rewrite(LogicalExpression e) {
        for (const auto& key : group_by) {
            if (key.expression == e) return variable_of(key.output);
        }
        if (e.kind == ExpressionKind::Function && is_aggregate(e.function)) {
            AggregateExpr aggregate{e.function, std::nullopt, false, {fresh_name(), {}}};
            if (!e.children.empty()) aggregate.argument = std::move(e.children.front());
            aggregates.push_back(std::move(aggregate));
            return variable_of(aggregates.back().output);
        }
        for (auto& child : e.children) child = rewrite(std::move(child));
        return e;
    }
};

}  // namespace

bool contains_aggregate(const LogicalExpression& e) {
    if (e.kind == ExpressionKind::Function && is_aggregate(e.function)) return true;
    return std::any_of(e.children.begin(), e.children.end(),
                       [](const auto& child) { return contains_aggregate(child); });
}

Result<LogicalPlan> translate(std::string_view text) {
    auto statement = gql::parse_statement(text);
    if (!statement) return fail(statement.error());
    auto root = GqlTranslator().translate(*statement);
    if (!root) return fail(root.error());
    return LogicalPlan{std::move(*root), {}};
}

std::string GqlTranslator::fresh_name() { return "_anon_" + std::to_string(anonymous_count_++); }

Result<LogicalOperator> GqlTranslator::translate(const gql::Statement& statement) {
    if (auto* query = std::get_if<gql::QueryStatement>(&statement)) return translate_query(*query);
    if (auto* insert = std::get_if<gql::InsertStatement>(&statement)) {
        return translate_insert(*insert);
    }
    if (auto* del = std::get_if<gql::DeleteStatement>(&statement)) return translate_delete(*del);
    return fail(Error::internal("Schema statements not yet supported"));
}

// ---- Statements -------------------------------------------------------------------------

Result<LogicalOperator> GqlTranslator::translate_query(const gql::QueryStatement& query) {
    LogicalOperator plan{EmptyOp{}, {}};
    Scope scope;
    size_t leading_end = query.with_clauses.empty() ? query.match_clauses.size()
                                                    : query.with_clauses.front().next_match;
    for (size_t i = 0; i < leading_end; ++i) {
        auto next = add_match_clause(std::move(plan), query.match_clauses[i], scope);
        if (!next) return next;
        plan = std::move(*next);
    }
    if (query.where) {
        auto predicate = translate_expression(*query.where);
        if (!predicate) return fail(predicate.error());
        plan = make_unary_operator(FilterOp{std::move(*predicate)}, std::move(plan));
    }
    for (size_t w = 0; w < query.with_clauses.size(); ++w) {
        const auto& with = query.with_clauses[w];
        auto next = add_with(std::move(plan), with, scope);
        if (!next) return next;
        plan = std::move(*next);
        size_t end = w + 1 < query.with_clauses.size() ? query.with_clauses[w + 1].next_match
                                                       : query.match_clauses.size();
        for (size_t i = with.next_match; i < end; ++i) {
            auto matched = add_match_clause(std::move(plan), query.match_clauses[i], scope);
            if (!matched) return matched;
            plan = std::move(*matched);
        }
    }
    return add_return(std::move(plan), query.return_clause);
}

Result<LogicalOperator> GqlTranslator::translate_insert(const gql::InsertStatement& insert) {
    if (insert.patterns.empty()) return fail(Error::internal("Empty INSERT statement"));
    std::optional<LogicalOperator> plan;
    ReturnOp ret;
    for (const auto& pattern : insert.patterns) {
        if (!pattern.edges.empty()) return fail(Error::internal("Path INSERT not yet supported"));
        CreateNodeOp create{{pattern.start.variable ? *pattern.start.variable : fresh_name(), {}},
                            pattern.start.labels, {}};
        for (const auto& [key, value] : pattern.start.properties) {
            auto translated = translate_expression(value);
            if (!translated) return fail(translated.error());
            create.properties.emplace_back(PropertyName{key, {}}, std::move(*translated));
        }
        ret.items.push_back({variable_of(create.variable), create.variable.name});
        LogicalOperator node{std::move(create), {}};
        if (plan) node.inputs.push_back(std::move(*plan));
        plan = std::move(node);
    }
    return make_unary_operator(std::move(ret), std::move(*plan));
}

LogicalOperator GqlTranslator::translate_delete(const gql::DeleteStatement& del) {
    const std::string& first = del.variables.front();
    LogicalOperator plan = make_unary_operator(DeleteNodeOp{{first, {}}},
                                               LogicalOperator{NodeScanOp{{first, {}}, {}}, {}});
    for (size_t i = 1; i < del.variables.size(); ++i) {
        plan = make_unary_operator(DeleteNodeOp{{del.variables[i], {}}}, std::move(plan));
    }
    return plan;
}

// ---- WITH and RETURN --------------------------------------------------------------------

Result<std::vector<LogicalExpression>> GqlTranslator::translate_all(
    const std::vector<gql::ReturnItem>& items) {
    std::vector<LogicalExpression> translated;
    translated.reserve(items.size());
    for (const auto& item : items) {
        auto e = translate_expression(item.expression);
        if (!e) return fail(e.error());
        translated.push_back(std::move(*e));
    }
    return translated;
}

Result<LogicalOperator> GqlTranslator::add_with(LogicalOperator plan, const gql::WithClause& with,
                                                Scope& scope) {
    auto translated = translate_all(with.items);
    if (!translated) return fail(translated.error());
    std::vector<VariableRef> outputs;
    auto projected = project_items(std::move(plan), with.items, std::move(*translated), outputs);
    if (!projected) return projected;
    plan = std::move(*projected);
    scope.clear();
    for (const auto& output : outputs) scope.push_back(output.name);
    if (with.where) {
        auto predicate = translate_expression(*with.where);
        if (!predicate) return fail(predicate.error());
        plan = make_unary_operator(FilterOp{std::move(*predicate)}, std::move(plan));
    }
    if (with.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    return plan;
}

Result<LogicalOperator> GqlTranslator::project_items(LogicalOperator plan,
                                                     const std::vector<gql::ReturnItem>& items,
                                                     std::vector<LogicalExpression> translated,
                                                     std::vector<VariableRef>& outputs) {
    auto output_for = [&](size_t i) -> VariableRef {
        if (items[i].alias) return {*items[i].alias, {}};
        if (translated[i].kind == ExpressionKind::Variable) return {translated[i].variable.name, {}};
        return {fresh_name(), {}};
    };
    bool aggregating = std::any_of(translated.begin(), translated.end(),
                                   [](const auto& e) { return contains_aggregate(e); });
    if (aggregating) {
        AggregateOp aggregate;
        for (const auto& e : translated) {
            if (contains_aggregate(e)) continue;
            VariableRef key = e.kind == ExpressionKind::Variable ? e.variable
                                                                 : VariableRef{fresh_name(), {}};
            aggregate.group_by.push_back({e, std::move(key)});
        }
        AggregateExtractor extractor{aggregate.group_by, aggregate.aggregates,
                                     [this] { return fresh_name(); }};
        for (auto& e : translated) e = extractor.rewrite(std::move(e));
        plan = make_unary_operator(std::move(aggregate), std::move(plan));
    }
    ProjectOp project;
    outputs.clear();
    for (size_t i = 0; i < translated.size(); ++i) {
        outputs.push_back(output_for(i));
        project.projections.push_back({std::move(translated[i]), outputs.back()});
    }
    return make_unary_operator(std::move(project), std::move(plan));
}

Result<LogicalOperator> GqlTranslator::add_return(LogicalOperator plan,
                                                  const gql::ReturnClause& ret) {
    auto translated = translate_all(ret.items);
    if (!translated) return fail(translated.error());
    std::vector<ReturnItem> items;
    for (size_t i = 0; i < ret.items.size(); ++i) {
        items.push_back({(*translated)[i], ret.items[i].alias.value_or(column_name((*translated)[i]))});
    }
    bool aggregating = std::any_of(translated->begin(), translated->end(),
                                   [](const auto& e) { return contains_aggregate(e); });
    if (!aggregating && !ret.distinct) return add_return_plain(std::move(plan), ret, std::move(items));

    std::vector<VariableRef> outputs;
    auto projected = project_items(std::move(plan), ret.items, *translated, outputs);
    if (!projected) return projected;
    plan = std::move(*projected);
    if (ret.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    if (!ret.order_by.empty()) {
        SortOp sort;
        for (const auto& order : ret.order_by) {
            auto key = translate_expression(order.expression);
            if (!key) return fail(key.error());
            // A key naming an item's alias or repeating an item sorts by that item.
            for (size_t i = 0; i < items.size(); ++i) {
                bool alias = key->kind == ExpressionKind::Variable && ret.items[i].alias &&
                             key->variable.name == *ret.items[i].alias;
                if (alias || *key == (*translated)[i]) {
                    *key = variable_of(outputs[i]);
                    break;
                }
            }
            sort.keys.push_back({std::move(*key), order.descending});
        }
        plan = make_unary_operator(std::move(sort), std::move(plan));
    }
    auto limited = add_skip_limit(std::move(plan), ret);
    if (!limited) return limited;
    ReturnOp result;
    for (size_t i = 0; i < items.size(); ++i) {
        result.items.push_back({variable_of(outputs[i]), std::move(items[i].column)});
    }
    return make_unary_operator(std::move(result), std::move(*limited));
}

Result<LogicalOperator> GqlTranslator::add_return_plain(LogicalOperator plan,
                                                        const gql::ReturnClause& ret,
                                                        std::vector<ReturnItem> items) {
    if (!ret.order_by.empty()) {
        SortOp sort;
        for (const auto& order : ret.order_by) {
            auto key = translate_expression(order.expression);
            if (!key) return fail(key.error());
            // An alias of a return item sorts by the item's expression.
            if (key->kind == ExpressionKind::Variable) {
                for (size_t i = 0; i < items.size(); ++i) {
                    if (ret.items[i].alias && *ret.items[i].alias == key->variable.name) {
                        *key = items[i].expression;
                        break;
                    }
                }
            }
            sort.keys.push_back({std::move(*key), order.descending});
        }
        plan = make_unary_operator(std::move(sort), std::move(plan));
    }
    auto limited = add_skip_limit(std::move(plan), ret);
    if (!limited) return limited;
    return make_unary_operator(ReturnOp{std::move(items)}, std::move(*limited));
}

Result<LogicalOperator> GqlTranslator::add_skip_limit(LogicalOperator plan,
                                                      const gql::ReturnClause& ret) {
    for (bool is_skip : {true, false}) {
        const auto& written = is_skip ? ret.skip : ret.limit;
        if (!written) continue;
        std::string clause = is_skip ? "SKIP" : "LIMIT";
        auto count = translate_expression(*written);
        if (!count) return fail(count.error());
        bool reads_rows = false;
        for_each_variable(*count, [&](const VariableRef&) { reads_rows = true; });
        if (reads_rows || contains_aggregate(*count)) {
            return semantic_error(clause + " must be a constant expression");
        }
        auto folded = fold_constant(*count);
        if (folded) {
            if (!folded->is_int() || folded->int_unchecked() < 0) {
                return semantic_error(clause + " must be a non-negative integer");
            }
            *count = LogicalExpression::make_literal(std::move(*folded));
        }
        OperatorPayload payload = is_skip ? OperatorPayload{SkipOp{std::move(*count)}}
                                          : OperatorPayload{LimitOp{std::move(*count)}};
        plan = make_unary_operator(std::move(payload), std::move(plan));
    }
    return plan;
}

}  // namespace korvane::plan
