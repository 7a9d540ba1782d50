// The GqlTranslator's WITH and RETURN part: projection, aggregation, DISTINCT, ordering and
// paging, and the result's column names.
#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_set>

#include "plan/constant_folder.h"
#include "plan/translator.h"

namespace korvane::plan {

namespace {

// The default column name of an item: n, n.name, count(...), Int64(1), or expr.
std::string column_name(const LogicalExpression& e) {
    // The kind decides the name: a property gives "n.name", a literal its debug text, and any
    // other unlisted kind "expr". Two unaliased computed items such as `a + b` and `a - b`
    // therefore both get "expr", and add_return rejects them as duplicates until one gets an AS.
    switch (e.kind) {
        case ExpressionKind::Variable: return e.variable.name;
        case ExpressionKind::Property: return e.variable.name + "." + e.property.text;
        case ExpressionKind::Function: {
            // Function names are case-insensitive; the column is named in lower case.
            std::string name = e.name;
            // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a
            // plain char may hold as a negative value.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return name + "(...)";
        }
        case ExpressionKind::Literal: return e.literal.debug_text();
        default: return "expr";
    }
}

// Only the reference's name is carried into the new variable expression.
LogicalExpression variable_of(const VariableRef& ref) {
    return LogicalExpression::make_variable(ref.name);
}

// Replaces, bottom-up, each aggregate call by a variable of a new aggregate, and each
// sub-expression equal to a grouping key by the key's variable.
struct AggregateExtractor {
    // Grouping keys are held by reference and compared whole against each sub-expression that
    // rewrite visits. A key that is a variable keeps that variable as its output, and any other
    // key gets a fresh name.
    const std::vector<Projection>& group_by;
    // New aggregates are appended here, each named by fresh_name, and rewrite returns a variable
    // reading that name.
    std::vector<AggregateExpr>& aggregates;
    std::function<std::string()> fresh_name;

    // The key test runs before the aggregate test and before any descent, so a matching
    // sub-expression is replaced whole. With keys [n.age→k], `n.age + count(*)` is not a key and
    // not an aggregate, so its children are rewritten: n.age becomes k and count(*) becomes a new
    // aggregate a1, giving `k + a1`. Aggregate arguments are moved into the aggregate unchanged
    // and are never themselves rewritten.
    LogicalExpression rewrite(LogicalExpression e) {
        for (const auto& key : group_by) {
            if (key.expression == e) return variable_of(key.output);
        }
        if (e.kind == ExpressionKind::Function && is_aggregate(e.function)) {
            // The argument starts empty, so a call with no children, such as count(*), aggregates
            // with no argument. The call's DISTINCT flag and span are kept.
            AggregateExpr aggregate{e.function, std::nullopt, e.distinct, {fresh_name(), {}},
                                    e.span};
            // percentileCont(x, p) and percentileDisc(x, p) aggregate the pairs [x, p].
            if (e.children.size() > 1) {
                aggregate.argument = LogicalExpression::make_list(std::move(e.children));
            } else if (!e.children.empty()) {
                aggregate.argument = std::move(e.children.front());
            }
            // The output is read through back() after the push, so the variable names the
            // aggregate that was just stored.
            aggregates.push_back(std::move(aggregate));
            return variable_of(aggregates.back().output);
        }
        // Only expressions that are neither a key nor an aggregate get here, so the rewrite goes
        // down to the first key or aggregate on each branch.
        for (auto& child : e.children) child = rewrite(std::move(child));
        return e;
    }
};

// Above a grouping or DISTINCT projection: each sub-expression that is one of the `items`, or
// a variable named like an item's alias, becomes that item's output (`ORDER BY a.name + 'C'`
// after `WITH a.name AS name, count(*) AS c`, `ORDER BY age + count(x)`).
LogicalExpression read_outputs(LogicalExpression e, const std::vector<LogicalExpression>& items,
                               const std::vector<std::optional<std::string>>& aliases,
                               const std::vector<VariableRef>& outputs) {
    // The first item that matches wins, and the bound uses both sizes so a shorter outputs vector
    // is never overrun. An alias match counts only for a bare variable. A whole-expression match
    // is checked before descending, so `ORDER BY count(x)` with the item `count(x) AS c` reads c
    // directly.
    for (size_t i = 0; i < items.size() && i < outputs.size(); ++i) {
        const bool alias = e.kind == ExpressionKind::Variable && aliases[i] &&
                           e.variable.name == *aliases[i];
        if (alias || e == items[i]) return variable_of(outputs[i]);
    }
    // Without a match at this level, children are rewritten one by one, so only the matching parts
    // of a larger key are replaced.
    for (auto& child : e.children) child = read_outputs(std::move(child), items, aliases, outputs);
    return e;
}

// Below the projection: each variable named like an item's alias becomes the item's
// expression (`RETURN n.num AS n ORDER BY n + 2` sorts by n.num + 2, `RETURN r AS rel ORDER
// BY rel.id` by r.id).
LogicalExpression read_aliases(LogicalExpression e, const std::vector<LogicalExpression>& items,
                               const std::vector<std::optional<std::string>>& aliases) {
    // Properties are handled here and never descended into. Only the base variable's name is
    // compared with the aliases, and an unmatched variable or property is returned as written.
    if (e.kind == ExpressionKind::Variable || e.kind == ExpressionKind::Property) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!aliases[i] || e.variable.name != *aliases[i]) continue;
            // A bare alias is replaced by a copy of the item's whole expression, so the sort below
            // the projection computes it again.
            if (e.kind == ExpressionKind::Variable) return items[i];
            // When the item is itself a variable, only the base is renamed and the property key is
            // kept.
            if (items[i].kind == ExpressionKind::Variable) {
                e.variable = items[i].variable;
                return e;
            }
            // alias.key of a computed item reads like item['key'].
            LogicalExpression index;
            index.kind = ExpressionKind::Index;
            index.children.push_back(items[i]);
            index.children.push_back(LogicalExpression::make_literal(Value(e.property.text)));
            return index;
        }
        return e;
    }
    // Every other kind recurses, so aliases inside arithmetic, calls or lists are substituted too.
    for (auto& child : e.children) child = read_aliases(std::move(child), items, aliases);
    return e;
}

// The names `predicate` reads that are bound in `scope` but not among `outputs`, once each.
std::vector<std::string> dropped_names_read(const LogicalExpression& predicate,
                                            const std::vector<std::string>& outputs,
                                            const TranslationScope& scope) {
    // Names are kept in first-read order. The linear finds keep repeats out, and names outside the
    // scope or kept by the projection are skipped.
    std::vector<std::string> dropped;
    for_each_variable(predicate, [&](const VariableRef& ref) {
        const auto& name = ref.name;
        if (!scope.contains(name) || std::find(outputs.begin(), outputs.end(), name) != outputs.end() ||
            std::find(dropped.begin(), dropped.end(), name) != dropped.end()) {
            return;
        }
        dropped.push_back(name);
    });
    return dropped;
}

// The first name that occurs twice; by hash past a few, as a RETURN may have many thousands
// of columns.
const std::string* first_duplicate(const std::vector<std::string>& names) {
    // Up to 16 names, the pairwise scan costs at most 120 comparisons and allocates nothing, which
    // beats building a hash set.
    constexpr size_t kCompareAllUpTo = 16;
    if (names.size() <= kCompareAllUpTo) {
        for (size_t i = 1; i < names.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                // The pointer is to the later of the two equal names, and it points into `names`,
                // so the caller must use it while that vector is alive.
                if (names[j] == names[i]) return &names[i];
            }
        }
        return nullptr;
    }
    // The set holds views into `names` rather than copies. It is local, so the views cannot
    // outlive the strings.
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (const auto& name : names) {
        // insert reports false for a name already seen, which makes this its second occurrence.
        if (!seen.insert(name).second) return &name;
    }
    return nullptr;
}

}  // namespace

// The results keep the items' order, so index i matches items[i]. The first item that fails to
// translate ends the loop, and its error is returned.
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

// With no star the result is empty. Otherwise each scope name without the "_anon_" prefix becomes
// an unaliased variable item. rfind at position 0 is a prefix test.
Result<std::vector<gql::ReturnItem>> GqlTranslator::expand_star(const gql::ProjectionBody& body,
                                                                const Scope& scope) {
    std::vector<gql::ReturnItem> items;
    if (body.star) {
        std::vector<std::string> named;
        for (const auto& binding : scope) {
            if (binding.name.rfind("_anon_", 0) != 0) named.push_back(binding.name);
        }
        // The error needs both an empty star and no explicit items, so `RETURN *, 1 AS x` with
        // nothing in scope still passes.
        if (named.empty() && body.items.empty()) {
            return semantic_error("RETURN * is not allowed when there are no variables in scope",
                                  {});
        }
        // Sorting makes the star columns alphabetical whatever order the scope holds them in.
        std::sort(named.begin(), named.end());
        for (const auto& name : named) {
            items.push_back({gql::Expression{gql::Variable{name}, {}, 1}, std::nullopt, name});
        }
    }
    return items;
}

// An output is named by the alias, else by the variable an item reads, else by a fresh name.
// `outputs` is cleared and refilled with exactly one entry per item, in item order, which the
// callers' index-based loops rely on.
Result<LogicalOperator> GqlTranslator::project_items(
    LogicalOperator plan, const std::vector<std::optional<std::string>>& aliases,
    std::vector<LogicalExpression> translated, std::vector<VariableRef>& outputs) {
    auto output_for = [&](size_t i) -> VariableRef {
        if (aliases[i]) return {*aliases[i], {}};
        if (translated[i].kind == ExpressionKind::Variable) return {translated[i].variable.name, {}};
        return {fresh_name(), {}};
    };
    // Under aggregation, each item without an aggregate becomes a grouping key, and the Aggregate
    // goes below the Project. Key items are rewritten too: each equals its key expression, so it
    // becomes a read of the key's variable.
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
        // The extractor holds references into `aggregate`, so the move has to come after every
        // item has been rewritten.
        plan = make_unary_operator(std::move(aggregate), std::move(plan));
    }
    ProjectOp project;
    outputs.clear();
    for (size_t i = 0; i < translated.size(); ++i) {
        // output_for reads translated[i].kind, so it must run before the next line moves that item
        // out.
        outputs.push_back(output_for(i));
        project.projections.push_back({std::move(translated[i]), outputs.back()});
    }
    return make_unary_operator(std::move(project), std::move(plan));
}

// With `projected` false, the sort sits below the projection, and aliases are replaced by their
// item expressions. With it true, the sort sits above, and keys are rewritten to read the outputs.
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
        *key = projected ? read_outputs(std::move(*key), translated, aliases, outputs)
                         : read_aliases(std::move(*key), translated, aliases);
        // After read_outputs, an aggregate left in a key matched no item. `RETURN count(*) AS c
        // ORDER BY count(*)` passes, but `ORDER BY sum(x)` fails.
        if (projected && contains_aggregate(*key)) {
            return semantic_error("ORDER BY cannot use an aggregate that is not a projected item",
                                  order.expression.span);
        }
        sort.keys.push_back({std::move(*key), order.descending});
    }
    return make_unary_operator(std::move(sort), std::move(plan));
}

// Star items come first, then explicit ones. The aliases vector is padded with empty entries for
// the star items so that all, aliases and names share indices. Star items are variables, so the
// alias check at 240 only looks at explicit items, and i - items.size() maps back into
// with.body.items.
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
    std::vector<std::string> names;
    names.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        // Reading variable.name here is valid because the loop above has rejected every unaliased
        // non-variable item.
        names.push_back(aliases[i] ? *aliases[i] : all[i].variable.name);
    }
    if (const auto* duplicate = first_duplicate(names)) {
        return semantic_error("Duplicate column name '" + *duplicate +
                                  "': give the items distinct aliases with AS",
                              with.span);
    }
    const bool aggregating = std::any_of(all.begin(), all.end(),
                                         [](const auto& e) { return contains_aggregate(e); });
    std::optional<LogicalExpression> where;
    if (with.where) {
        auto predicate = translate_expression(*with.where);
        if (!predicate) return fail(predicate.error());
        where = std::move(*predicate);
    }
    // WHERE may read names the projection drops (WITH b WHERE a IS NULL): they pass through
    // it as extra items and are dropped after the filter. Grouping or DISTINCT would change
    // with them, so there the names stay out of reach.
    const size_t visible = all.size();
    // Extra names are added only without grouping and DISTINCT. Each is a variable aliased to its
    // own name, so its output keeps that name and the WHERE reads it directly.
    if (where && !aggregating && !with.body.distinct) {
        for (auto& name : dropped_names_read(*where, names, building.scope)) {
            all.push_back(LogicalExpression::make_variable(name));
            aliases.push_back(name);
            names.push_back(std::move(name));
        }
    }
    // What each output holds, read in the scope the items are computed in.
    std::vector<BindingKind> kinds;
    kinds.reserve(all.size());
    // Kinds are read now, in the scope before the WITH, because that scope is replaced at 299.
    // Each kind's index matches its output's index.
    for (const auto& e : all) kinds.push_back(kind_of(e, building.scope));
    LogicalOperator plan = std::move(building.plan);
    std::vector<VariableRef> outputs;
    // Without grouping or DISTINCT, sort and paging go below the projection. Otherwise they go
    // above it, after the Distinct.
    const bool order_first = !aggregating && !with.body.distinct;
    if (order_first) {
        if (auto ok = add_order_and_page(plan, with.body, all, aliases, outputs, false); !ok) {
            return ok;
        }
    }
    // The ordering and the WHERE compare their expressions with the items: copied for them.
    std::vector<LogicalExpression> expressions =
        order_first || (with.body.order_by.empty() && !where) ? std::move(all) : all;
    auto projected = project_items(std::move(plan), aliases, std::move(expressions), outputs);
    if (!projected) return fail(projected.error());
    plan = std::move(*projected);
    if (with.body.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    if (!order_first) {
        if (auto ok = add_order_and_page(plan, with.body, all, aliases, outputs, true); !ok) {
            return ok;
        }
    }
    // The WITH starts a new scope that holds only its outputs, extras included for now, and the
    // list of created entities is cleared.
    building.scope.clear();
    building.created.clear();
    for (size_t i = 0; i < outputs.size(); ++i) building.scope.add(outputs[i].name, kinds[i]);
    if (where && (aggregating || with.body.distinct)) {
        where = read_outputs(std::move(*where), all, aliases, outputs);
    }
    // The Filter sits above the projection and above any sort and paging placed before it.
    if (where) plan = make_unary_operator(FilterOp{std::move(*where)}, std::move(plan));
    // A second Project keeps only the first `visible` outputs, and the scope is rebuilt from them,
    // so extra names read by WHERE are gone after the filter.
    if (outputs.size() > visible) {
        ProjectOp keep;
        building.scope.clear();
        for (size_t i = 0; i < visible; ++i) {
            keep.projections.push_back({variable_of(outputs[i]), outputs[i]});
            building.scope.add(outputs[i].name, kinds[i]);
        }
        plan = make_unary_operator(std::move(keep), std::move(plan));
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

    std::vector<std::string> names;
    names.reserve(all.size());
    // A column name is the alias, else the default from column_name. The duplicate check then
    // covers defaults as well, e.g. two unaliased `count(x)` items.
    for (size_t i = 0; i < all.size(); ++i) names.push_back(aliases[i].value_or(column_name(all[i])));
    if (const auto* duplicate = first_duplicate(names)) {
        return semantic_error("Duplicate column name '" + *duplicate +
                                  "': give the items distinct aliases with AS",
                              ret.span);
    }
    // The lambda moves out of `names`, so each path calls it once. Items and names are paired by
    // index.
    auto columns_of = [&](std::vector<LogicalExpression> items) {
        std::vector<ReturnItem> columns;
        columns.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            columns.push_back({std::move(items[i]), std::move(names[i])});
        }
        return columns;
    };
    const bool aggregating = std::any_of(all.begin(), all.end(),
                                         [](const auto& e) { return contains_aggregate(e); });
    LogicalOperator plan = std::move(building.plan);
    std::vector<VariableRef> outputs;
    // Without grouping or DISTINCT there is no Project: sort and paging go below, and the ReturnOp
    // computes the item expressions itself.
    if (!aggregating && !ret.body.distinct) {
        if (auto ok = add_order_and_page(plan, ret.body, all, aliases, outputs, false); !ok) return ok;
        building.plan = make_unary_operator(ReturnOp{columns_of(std::move(all))}, std::move(plan));
        return {};
    }
    // The ordering compares its keys with the items, so they are copied only when it has some.
    std::vector<LogicalExpression> expressions = ret.body.order_by.empty() ? std::move(all) : all;
    auto projected = project_items(std::move(plan), aliases, std::move(expressions), outputs);
    if (!projected) return fail(projected.error());
    plan = std::move(*projected);
    if (ret.body.distinct) plan = make_unary_operator(DistinctOp{}, std::move(plan));
    // The ReturnOp above the sort reads only the output variables, each under its original column
    // name.
    if (auto ok = add_order_and_page(plan, ret.body, all, aliases, outputs, true); !ok) return ok;
    std::vector<LogicalExpression> output_variables;
    output_variables.reserve(outputs.size());
    for (const auto& output : outputs) output_variables.push_back(variable_of(output));
    auto columns = columns_of(std::move(output_variables));
    building.plan = make_unary_operator(ReturnOp{std::move(columns)}, std::move(plan));
    return {};
}

// When nothing is asked for, this does nothing. Otherwise the Sort goes lowest, then Skip, then
// Limit: `SKIP 2 LIMIT 3` returns rows 3 to 5 of the sorted order. `plan` has been moved from once
// an error comes back, so callers return straight away.
Status GqlTranslator::add_order_and_page(LogicalOperator& plan, const gql::ProjectionBody& body,
                                         const std::vector<LogicalExpression>& translated,
                                         const std::vector<std::optional<std::string>>& aliases,
                                         const std::vector<VariableRef>& outputs, bool projected) {
    if (body.order_by.empty() && !body.skip && !body.limit) return {};
    auto sorted = add_ordering(std::move(plan), body, translated, aliases, outputs, projected);
    if (!sorted) return fail(sorted.error());
    auto paged = add_skip_limit(std::move(*sorted), body);
    if (!paged) return fail(paged.error());
    plan = std::move(*paged);
    return {};
}

Result<LogicalOperator> GqlTranslator::add_skip_limit(LogicalOperator plan,
                                                      const gql::ProjectionBody& body) {
    // SKIP is handled first, so LIMIT ends up wrapping SKIP.
    for (bool is_skip : {true, false}) {
        const auto& written = is_skip ? body.skip : body.limit;
        if (!written) continue;
        std::string clause = is_skip ? "SKIP" : "LIMIT";
        auto count = translate_expression(*written);
        if (!count) return fail(count.error());
        bool reads_rows = false;
        // Any variable read marks the count as depending on rows, and so does an aggregate. Both
        // are rejected.
        for_each_variable(*count, [&](const VariableRef&) { reads_rows = true; });
        if (reads_rows || contains_aggregate(*count)) {
            return semantic_error(clause + " must be a constant expression", written->span);
        }
        // When the count folds, it must be an integer of at least zero and is replaced by the
        // literal: `LIMIT 1 + 2` becomes 3, and `LIMIT -1` is rejected. When it does not fold, the
        // expression is kept as written.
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
