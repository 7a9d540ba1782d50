// Translator: maps the syntax tree of one statement onto a logical plan, clause by clause:
// each clause is one rule that extends the plan built so far. Names stay names here (the
// binder gives them ids); functions are resolved to kinds and literals to Values, so nothing
// later re-reads the text.
//
// Rules (translate_*.cc):
//   MATCH         per pattern: NodeScan of the start node (first label), a Filter for its
//                 other labels and its property map, then per edge an Expand (every listed
//                 type) and a Filter for the target's labels and map. A pattern that starts at
//                 a bound variable expands from it; a pattern sharing variables with the
//                 plan so far is joined on them (Inner), or crossed when it shares none. The
//                 clause's WHERE filters its rows. OPTIONAL MATCH builds its patterns and its
//                 WHERE apart and left-joins them on shared variables.
//   UNWIND        Unwind.
//   WITH          [Aggregate], Project, [Distinct], [Sort], [Skip], [Limit], [Filter].
//   RETURN        without aggregates or DISTINCT: Sort, Skip, Limit, Return. Otherwise:
//                 [Aggregate], Project, [Distinct], [Sort], [Skip], [Limit], Return.
//   CREATE/INSERT one Create per clause holding every new node and edge of its patterns.
//   SET/REMOVE    Set with the clause's items.
//   [DETACH] DELETE  Delete of the listed targets (variables, or members of lists and maps).
//   MERGE         Merge of the pattern with its ON CREATE / ON MATCH items.
//   FOREACH       Foreach over the plan so far and the body's plan, which starts at Argument.
//   A query ending in CREATE returns the variables of its created nodes; one ending in
//   another updating clause returns no rows.
//   UNION         Union of the parts' plans, under Distinct unless ALL.
//   DELETE        DeleteNode over a NodeScan of the first variable, wrapped per further one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "gql/syntax_tree.h"
#include "plan/logical_operator.h"
#include "plan/translation_scope.h"

namespace korvane::plan {

// Bound on the height of a statement's plan, which later stages walk recursively: about
// 2,000 hops of one path, or 1,300 WITH clauses. Flat lists (patterns of one CREATE, labels,
// list items) do not add height.
inline constexpr size_t kMaxPlanHeight = 4000;
inline constexpr std::string_view kPlanTooLong =
    "Query too long: too many clauses or pattern steps in one query";

// Parses and translates one query text. Syntax errors come back unchanged; the translator's
// own failures are semantic query errors.
Result<LogicalPlan> translate(std::string_view text);

// True when an aggregate function call occurs in the expression (subqueries excluded).
bool contains_aggregate(const LogicalExpression& expression);

class GqlTranslator {
public:
    explicit GqlTranslator(std::string_view source = {}) : source_(source) {}

    Result<LogicalOperator> translate(const gql::Statement& statement);
    Result<LogicalExpression> translate_expression(const gql::Expression& expression);

private:
    Result<LogicalExpression> translate_expression_node(const gql::Expression& expression);
    // Where `expression` is written: its own token, or for `n.key` the whole `n.key`.
    SourceSpan written_span(const gql::Expression& expression) const;
    // Names bound by the plan under construction, in binding order, with their kinds.
    using Scope = TranslationScope;
    // The plan under construction and what it binds.
    struct Building {
        LogicalOperator plan{EmptyOp{}, {}};
        Scope scope;
        // Variables of the nodes the last updating clause created, for a query ending there.
        std::vector<VariableRef> created;
        bool ends_with_update = false;
        size_t depth = 0;  // a bound on the plan's height so far
    };

    Result<LogicalOperator> translate_query(const gql::QueryStatement& query);
    Result<LogicalOperator> translate_single_query(const gql::SingleQuery& query);
    Status add_clause(Building& building, const gql::Clause& clause);
    LogicalOperator translate_delete(const gql::DeleteStatement& del);

    // MATCH (translate_pattern.cc).
    Status add_match_clause(Building& building, const gql::MatchClause& clause);
    Result<LogicalOperator> add_pattern(LogicalOperator plan, const gql::Pattern& pattern,
                                        Scope& scope);
    Result<LogicalOperator> add_edges(LogicalOperator plan, std::string from,
                                      const gql::Pattern& pattern, Scope& scope);
    // shortestPath and allShortestPaths (translate_shortest_path.cc).
    Result<LogicalOperator> add_shortest_path(LogicalOperator plan, const gql::Pattern& pattern,
                                              Scope& scope);
    // Binds `name` to the node pattern: a scan joined to the plan unless already bound.
    Result<LogicalOperator> bind_node(LogicalOperator plan, const gql::NodePattern& node,
                                      const std::string& name, Scope& scope);
    Result<LengthBounds> length_bounds(const gql::LengthRange& range, SourceSpan span) const;
    Result<LogicalOperator> bind_path(LogicalOperator plan, const std::string& name,
                                      std::vector<LogicalExpression> pieces, Scope& scope,
                                      SourceSpan span);
    // Fails when the pattern names a variable of `scope` as another kind than it holds.
    Status check_pattern_kinds(const Scope& scope, const gql::Pattern& pattern) const;
    // The relationship-uniqueness test over the edges of the MATCH being translated.
    std::optional<LogicalExpression> distinct_edges_condition();
    // Refuses a WHERE condition that is, or combines with AND/OR/XOR/NOT, a node, an edge, a
    // list of edges or a path: it can never be true or false.
    Status check_condition(const LogicalExpression& condition, const TranslationScope& scope,
                           SourceSpan span) const;
    // Whether a single edge of these types could bind one of the pattern's earlier single edges
    // (those of match_edges_ from `first_of_pattern`).
    bool meets_earlier_edge(size_t first_of_pattern, const std::vector<std::string>& types) const;
    // The conditions a node pattern adds beyond its scan: labels from `first_label` on, and
    // the property map.
    Result<std::vector<LogicalExpression>> node_conditions(const gql::NodePattern& node,
                                                           const std::string& variable,
                                                           size_t first_label);
    Result<LogicalOperator> translate_exists(const gql::SingleQuery& query);
    // EXISTS, pattern predicates and pattern comprehensions (translate_subquery.cc).
    Result<LogicalExpression> translate_subquery_expression(const gql::ExistsSubquery& subquery,
                                                            SourceSpan span);
    static bool is_pattern_predicate(const gql::Expression& e);

    // UNWIND and CREATE (translate_update.cc).
    Status add_unwind(Building& building, const gql::UnwindClause& unwind);
    Status add_create(Building& building, const gql::CreateClause& create);
    Result<PropertyAssignments> translate_properties(const gql::PropertyMap& map);

    // SET, REMOVE, DELETE, MERGE and FOREACH (translate_write.cc).
    Status add_set(Building& building, const std::vector<gql::SetItem>& items, bool removing);
    Status add_delete(Building& building, const gql::DeleteClause& clause);
    Status add_merge(Building& building, const gql::MergeClause& clause);
    Status add_foreach(Building& building, const gql::ForeachClause& clause);
    Result<SetItemSpec> translate_set_item(const gql::SetItem& item, bool removing);
    Result<std::vector<SetItemSpec>> translate_set_items(const std::vector<gql::SetItem>& items,
                                                         const Scope& scope, bool removing);
    Result<MergeNodeSpec> merge_node(const gql::NodePattern& node, bool lone, Scope& scope);
    // Marks the plan as ending in an update that returns no rows.
    static void end_with_update(Building& building);

    // WITH and RETURN (translate_projection.cc).
    Status add_with(Building& building, const gql::WithClause& with);
    Status add_return(Building& building, const gql::ReturnClause& ret);
    // The items of a projection body with `*` expanded into the variables in scope.
    Result<std::vector<gql::ReturnItem>> expand_star(const gql::ProjectionBody& body,
                                                     const Scope& scope);
    Result<LogicalOperator> add_ordering(LogicalOperator plan, const gql::ProjectionBody& body,
                                         const std::vector<LogicalExpression>& translated,
                                         const std::vector<std::optional<std::string>>& aliases,
                                         const std::vector<VariableRef>& outputs,
                                         bool projected);
    // Projects the items (aggregating first when one aggregates); `outputs` receives the
    // variable each item is bound to.
    Result<LogicalOperator> project_items(LogicalOperator plan,
                                          const std::vector<std::optional<std::string>>& aliases,
                                          std::vector<LogicalExpression> translated,
                                          std::vector<VariableRef>& outputs);
    Result<LogicalOperator> add_skip_limit(LogicalOperator plan, const gql::ProjectionBody& body);
    // ORDER BY, then SKIP and LIMIT, over `plan` in place; nothing when the body has none.
    Status add_order_and_page(LogicalOperator& plan, const gql::ProjectionBody& body,
                              const std::vector<LogicalExpression>& translated,
                              const std::vector<std::optional<std::string>>& aliases,
                              const std::vector<VariableRef>& outputs, bool projected);

    // n{.key, key: expr, .*} (translate_map_projection.cc).
    Result<LogicalExpression> translate_map_projection(const gql::MapProjection& projection,
                                                       SourceSpan span);
    // [x IN list WHERE p | e] and the quantifiers, by kind name.
    Result<LogicalExpression> translate_reduce(const gql::Reduce& reduce);
    Result<LogicalExpression> translate_comprehension(std::string kind, const std::string& variable,
                                                      const gql::Expression& list,
                                                      const gql::Expression* where,
                                                      const gql::Expression* projection);
    Result<std::vector<LogicalExpression>> translate_all(
        const std::vector<gql::ReturnItem>& items);
    std::unexpected<Error> semantic_error(std::string message, SourceSpan span) const;
    // Fails when `name` is bound in `scope` as something `wanted` cannot be.
    Status check_kind(const Scope& scope, const std::string& name, BindingKind wanted,
                      SourceSpan span) const;
    // Adds the names of `from` to `into`, failing when a shared name changes kind.
    Status merge_scope(Scope& into, const Scope& from, SourceSpan span) const;
    std::string fresh_name();

    std::string_view source_;
    uint32_t anonymous_count_ = 0;
    // The edges and walks of the MATCH being translated, for relationship uniqueness.
    struct MatchEdge {
        std::string variable;
        std::vector<std::string> types;  // any type when empty
        bool walk = false;
        // The pattern of a single edge, already kept apart from the others of its pattern.
        size_t pattern = 0;
    };
    std::vector<MatchEdge> match_edges_;
    size_t pattern_ordinal_ = 0;
    // True when two edges of the MATCH could bind one edge, so each needs a variable.
    bool edges_may_meet_ = false;
};

}  // namespace korvane::plan
