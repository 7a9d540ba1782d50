// The GqlTranslator's WITH and RETURN part: projection, aggregation, DISTINCT, ordering and
// paging, and the result's column names.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <unordered_set>

#include "plan/constant_folder.h"
#include "plan/translator.h"

namespace korvane::plan {

namespace {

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
            AggregateExpr aggregate{e.function, std::nullopt, e.distinct, {fresh_name(), {}}};
            // percentileCont(x, p) and percentileDisc(x, p) aggregate the pairs [x, p].
            if (e.children.size() > 1) {
                aggregate.argument = LogicalExpression::make_list(std::move(e.children));
            } else if (!e.children.empty()) {
                aggregate.argument = std::move(e.children.front());
            }
            aggregates.push_back(std::move(aggregate));
            return variable_of(aggregates.back().output);
        }
        for (auto& child : e.children) child = rewrite(std::move(child));
        return e;
    }
};

std::vector<std::optional<std::string>> aliases_of(const std::vector<gql::ReturnItem>& items) {
    std::vector<std::optional<std::string>> aliases;
    for (const auto& item : items) aliases.push_back(item.alias);
    return aliases;
}

}  // namespace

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

Result<std::vector<gql::ReturnItem>> GqlTranslator::expand_star(const gql::ProjectionBody& body,
                                                                const Scope& scope) {
    std::vector<gql::ReturnItem> items;
    if (body.star) {
        Scope named;
        for (const auto& name : scope) {
            if (name.rfind("_anon_", 0) != 0) named.push_back(name);
        }
        if (named.empty() && body.items.empty()) {
            return semantic_error("RETURN * is not allowed when there are no variables in scope",
                                  {});
        }
        std::sort(named.begin(), named.end());
        for (const auto& name : named) {
            items.push_back({gql::Expression{gql::Variable{name}, {}, 1}, std::nullopt, name});
        }
    }
    return items;
}

Result<LogicalOperator> GqlTranslator::project_items(
    LogicalOperator plan, const std::vector<std::optional<std::string>>& aliases,
    std::vector<LogicalExpression> translated, std::vector<VariableRef>& outputs) {
    auto output_for = [&](size_t i) -> VariableRef {
        if (aliases[i]) return {*aliases[i], {}};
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

Result<LogicalOperator> GqlTranslator::add_ordering(
    LogicalOperator plan, const gql::ProjectionBody& body,
    const std::vector<LogicalExpression>& translated,
    const std::vector<std::optional<std::string>>& aliases, const std::vector<VariableRef>& outputs,
    bool projected) {
    if (body.order_by.empty()) return plan;
    SortOp sort;
    for (const auto& order : body.order_by) {
        auto key = translate_expression(order.expression);
        if (!key) return fail(key.error());
        for (size_t i = 0; i < translated.size(); ++i) {
            bool alias = key->kind == ExpressionKind::Variable && aliases[i] &&
                         key->variable.name == *aliases[i];
            if (projected && (alias || *key == translated[i])) {
                // Above the projection: an alias or a repeated item sorts by that item.
                *key = variable_of(outputs[i]);
                break;
            }
            if (!projected && alias) {
                // Below the projection: an alias sorts by the item's expression.
                *key = translated[i];
                break;
            }
        }
        if (projected && contains_aggregate(*key)) {
            return semantic_error("ORDER BY cannot use an aggregate that is not a projected item",
                                  order.expression.span);
        }
        sort.keys.push_back({std::move(*key), order.descending});
    }
    return make_unary_operator(std::move(sort), std::move(plan));
}

Status GqlTranslator::add_with(Building& building, const gql::WithClause& with) {
    auto star = expand_star(with.body, building.scope);
    if (!star) return fail(star.error());
    std::vector<gql::ReturnItem> items = std::move(*star);
    auto translated_star = translate_all(items);
    if (!translated_star) return fail(translated_star.error());
    auto translated = translate_all(with.body.items);
    if (!translated) return fail(translated.error());
    std::vector<LogicalExpression> all = std::move(*translated_star);
    for (auto& e : *translated) all.push_back(std::move(e));
    std::vector<std::optional<std::string>> aliases(items.size());
    for (const auto& item : with.body.items) aliases.push_back(item.alias);
    for (size_t i = items.size(); i < all.size(); ++i) {
        if (!aliases[i] && all[i].kind != ExpressionKind::Variable) {
            return semantic_error("Expression in WITH must be aliased (use AS)",
                                  with.body.items[i - items.size()].expression.span);
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        std::string name = aliases[i] ? *aliases[i] : all[i].variable.name;
        for (size_t j = 0; j < i; ++j) {
            std::string other = aliases[j] ? *aliases[j] : all[j].variable.name;
            if (other == name) {
                return semantic_error("Duplicate column name '" + name +
                                          "': give the items distinct aliases with AS",
                                      with.span);
            }
        }
    }
    const bool aggregating = std::any_of(all.begin(), all.end(),
                                         [](const auto& e) { return contains_aggregate(e); });
    LogicalOperator plan = std::move(building.plan);
    std::vector<VariableRef> outputs;
    const bool order_first = !aggregating && !with.body.distinct;
    if (order_first) {
        auto sorted = add_ordering(std::move(plan), with.body, all, aliases, outputs, false);
        if (!sorted) return fail(sorted.error());
        auto paged = add_skip_limit(std::move(*sorted), with.body);
        if (!paged) return fail(paged.error());
        plan = std::move(*paged);
    }
    auto projected = project_items(std::move(plan), aliases, all, outputs);
    if (!projected) return fail(projected.error());
    plan = std::move(*projected);
    if (with.body.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    if (!order_first) {
        auto sorted = add_ordering(std::move(plan), with.body, all, aliases, outputs, true);
        if (!sorted) return fail(sorted.error());
        auto paged = add_skip_limit(std::move(*sorted), with.body);
        if (!paged) return fail(paged.error());
        plan = std::move(*paged);
    }
    building.scope.clear();
    building.created.clear();
    for (const auto& output : outputs) building.scope.push_back(output.name);
    if (with.where) {
        auto predicate = translate_expression(*with.where);
        if (!predicate) return fail(predicate.error());
        plan = make_unary_operator(FilterOp{std::move(*predicate)}, std::move(plan));
    }
    building.plan = std::move(plan);
    return {};
}

Status GqlTranslator::add_return(Building& building, const gql::ReturnClause& ret) {
    auto star = expand_star(ret.body, building.scope);
    if (!star) return fail(star.error());
    std::vector<gql::ReturnItem> items = std::move(*star);
    auto translated_star = translate_all(items);
    if (!translated_star) return fail(translated_star.error());
    auto translated = translate_all(ret.body.items);
    if (!translated) return fail(translated.error());
    std::vector<LogicalExpression> all = std::move(*translated_star);
    for (auto& e : *translated) all.push_back(std::move(e));
    std::vector<std::optional<std::string>> aliases(items.size());
    for (const auto& item : ret.body.items) aliases.push_back(item.alias);

    std::vector<ReturnItem> columns;
    std::unordered_set<std::string> names;  // a wide RETURN must not cost a pass per column
    for (size_t i = 0; i < all.size(); ++i) {
        std::string name = aliases[i].value_or(column_name(all[i]));
        if (!names.insert(name).second) {
            return semantic_error("Duplicate column name '" + name +
                                      "': give the items distinct aliases with AS",
                                  ret.span);
        }
        columns.push_back({all[i], std::move(name)});
    }
    const bool aggregating = std::any_of(all.begin(), all.end(),
                                         [](const auto& e) { return contains_aggregate(e); });
    LogicalOperator plan = std::move(building.plan);
    std::vector<VariableRef> outputs;
    if (!aggregating && !ret.body.distinct) {
        auto sorted = add_ordering(std::move(plan), ret.body, all, aliases, outputs, false);
        if (!sorted) return fail(sorted.error());
        auto paged = add_skip_limit(std::move(*sorted), ret.body);
        if (!paged) return fail(paged.error());
        building.plan = make_unary_operator(ReturnOp{std::move(columns)}, std::move(*paged));
        return {};
    }
    auto projected = project_items(std::move(plan), aliases, all, outputs);
    if (!projected) return fail(projected.error());
    plan = std::move(*projected);
    if (ret.body.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    auto sorted = add_ordering(std::move(plan), ret.body, all, aliases, outputs, true);
    if (!sorted) return fail(sorted.error());
    auto paged = add_skip_limit(std::move(*sorted), ret.body);
    if (!paged) return fail(paged.error());
    for (size_t i = 0; i < columns.size(); ++i) columns[i].expression = variable_of(outputs[i]);
    building.plan = make_unary_operator(ReturnOp{std::move(columns)}, std::move(*paged));
    return {};
}

Result<LogicalOperator> GqlTranslator::add_skip_limit(LogicalOperator plan,
                                                      const gql::ProjectionBody& body) {
    for (bool is_skip : {true, false}) {
        const auto& written = is_skip ? body.skip : body.limit;
        if (!written) continue;
        std::string clause = is_skip ? "SKIP" : "LIMIT";
        auto count = translate_expression(*written);
        if (!count) return fail(count.error());
        bool reads_rows = false;
        for_each_variable(*count, [&](const VariableRef&) { reads_rows = true; });
        if (reads_rows || contains_aggregate(*count)) {
            return semantic_error(clause + " must be a constant expression", written->span);
        }
        auto folded = fold_constant(*count);
        if (folded) {
            if (!folded->is_int() || folded->int_unchecked() < 0) {
                return semantic_error(clause + " must be a non-negative integer", written->span);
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
