// Translator: maps the syntax tree of one statement onto a logical plan, clause by clause.
// Names stay names here (the binder gives them ids); functions are resolved to kinds and
// literals to Values, so nothing later re-reads the text.
//
// Shapes it produces:
//   MATCH         per pattern: NodeScan of the start node (first label), a Filter for its
//                 other labels and its property map, then per edge an Expand (every listed
//                 type) and a Filter for the target's labels and map. A pattern that starts at
//                 a bound variable expands from it; a pattern sharing variables with the
//                 plan so far is joined on them (Inner), or crossed when it shares none.
//                 OPTIONAL MATCH builds its patterns apart and left-joins them on shared ones.
//   WHERE         Filter.
//   WITH          Project (Aggregate below it when an item aggregates), Filter, Distinct.
//   RETURN        without aggregates or DISTINCT: Sort, Skip, Limit, Return. Otherwise:
//                 [Aggregate], Project, [Distinct], [Sort], [Skip], [Limit], Return.
//   INSERT        one CreateNode per node pattern, chained, under a Return of their variables.
//   DELETE        DeleteNode over a NodeScan of the first variable, wrapped per further one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "gql/syntax_tree.h"
#include "plan/logical_operator.h"

namespace korvane::plan {

// Parses and translates one query text. Syntax errors come back unchanged; the translator's
// own failures are internal errors (unsupported statements) or semantic query errors.
Result<LogicalPlan> translate(std::string_view text);

// True when an aggregate function call occurs in the expression (subqueries excluded).
bool contains_aggregate(const LogicalExpression& expression);

class GqlTranslator {
public:
    Result<LogicalOperator> translate(const gql::Statement& statement);
    Result<LogicalExpression> translate_expression(const gql::Expression& expression);
    Result<LogicalOperator> translate_subquery_to_operator(const gql::QueryStatement& query);

private:
    // Names bound by the plan under construction, in binding order.
    using Scope = std::vector<std::string>;

    Result<LogicalOperator> translate_query(const gql::QueryStatement& query);
    Result<LogicalOperator> translate_insert(const gql::InsertStatement& insert);
    LogicalOperator translate_delete(const gql::DeleteStatement& del);

    Result<LogicalOperator> add_match_clause(LogicalOperator plan, const gql::MatchClause& clause,
                                             Scope& scope);
    Result<LogicalOperator> add_pattern(LogicalOperator plan, const gql::Pattern& pattern,
                                        Scope& scope);
    Result<LogicalOperator> add_edges(LogicalOperator plan, std::string from,
                                      const gql::Pattern& pattern, Scope& scope);
    // The conditions a node pattern adds beyond its scan: labels from `first_label` on, and
    // the property map.
    Result<std::vector<LogicalExpression>> node_conditions(const gql::NodePattern& node,
                                                           const std::string& variable,
                                                           size_t first_label);

    Result<LogicalOperator> add_with(LogicalOperator plan, const gql::WithClause& with,
                                     Scope& scope);
    Result<LogicalOperator> add_return(LogicalOperator plan, const gql::ReturnClause& ret);
    Result<LogicalOperator> add_return_plain(LogicalOperator plan, const gql::ReturnClause& ret,
                                             std::vector<ReturnItem> items);
    // Projects the items (aggregating first when one aggregates); `outputs` receives the
    // variable each item is bound to.
    Result<LogicalOperator> project_items(LogicalOperator plan,
                                          const std::vector<gql::ReturnItem>& items,
                                          std::vector<LogicalExpression> translated,
                                          std::vector<VariableRef>& outputs);
    Result<LogicalOperator> add_skip_limit(LogicalOperator plan, const gql::ReturnClause& ret);

    Result<std::vector<LogicalExpression>> translate_all(
        const std::vector<gql::ReturnItem>& items);
    std::string fresh_name();

    uint32_t anonymous_count_ = 0;
};

}  // namespace korvane::plan
