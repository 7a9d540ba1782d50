// Syntax tree: the parser's output. It mirrors the GQL text (clauses, patterns, expressions,
// names as written, literals already decoded) and resolves nothing. Every node owns its
// children; a tree is built once per query, translated, and dropped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/source_span.h"
#include "common/value.h"

namespace korvane::gql {

struct Expression;
struct QueryStatement;

enum class BinaryOperator : uint8_t { Eq, Ne, Lt, Le, Gt, Ge, And, Or, Add, Sub, Mul, Div, Mod };
enum class UnaryOperator : uint8_t { Not, Neg };

// Null, Bool, Int64, Float64 or String; string escapes are already decoded.
struct Literal {
    Value value;
};
struct Variable {
    std::string name;
};
// `name` without the leading '$'.
struct Parameter {
    std::string name;
};
// `variable.property`; only a variable may stand left of the dot.
struct PropertyAccess {
    std::string variable;
    std::string property;
};
struct BinaryExpression {
    std::unique_ptr<Expression> left;
    BinaryOperator op;
    std::unique_ptr<Expression> right;
};
struct UnaryExpression {
    UnaryOperator op;
    std::unique_ptr<Expression> operand;
};
// `name` as written (case preserved).
struct FunctionCall {
    std::string name;
    std::vector<Expression> args;
};
struct ListExpression {
    std::vector<Expression> items;
};
// EXISTS { MATCH ... [WHERE ...] }: a query statement without WITH and with an empty RETURN.
struct ExistsSubquery {
    std::unique_ptr<QueryStatement> query;
};

struct Expression {
    std::variant<Literal, Variable, Parameter, PropertyAccess, BinaryExpression, UnaryExpression,
                 FunctionCall, ListExpression, ExistsSubquery>
        node;
};

struct NodePattern {
    std::optional<std::string> variable;
    std::vector<std::string> labels;
    // The {key: value} map in the order written; duplicate keys are kept.
    std::vector<std::pair<std::string, Expression>> properties;
};

enum class EdgeDirection : uint8_t { Outgoing, Incoming, Undirected };

struct EdgePattern {
    std::optional<std::string> variable;
    std::vector<std::string> types;  // any of them matches
    EdgeDirection direction = EdgeDirection::Outgoing;
    NodePattern target;
};

// A lone node pattern has no edges; a path of n edges has n + 1 node patterns.
struct Pattern {
    NodePattern start;
    std::vector<EdgePattern> edges;
};

struct MatchClause {
    bool optional = false;
    std::vector<Pattern> patterns;  // at least one
    SourceSpan span;
};

struct ReturnItem {
    Expression expression;
    std::optional<std::string> alias;
};

struct OrderByItem {
    Expression expression;
    bool descending = false;
};

struct WithClause {
    bool distinct = false;
    std::vector<ReturnItem> items;  // at least one
    std::optional<Expression> where;
    SourceSpan span;
    // Index into QueryStatement::match_clauses of the first MATCH clause after this WITH.
    size_t next_match = 0;
};

struct ReturnClause {
    bool distinct = false;
    std::vector<ReturnItem> items;  // empty only inside EXISTS
    std::vector<OrderByItem> order_by;
    std::optional<Expression> skip;
    std::optional<Expression> limit;
};

// MATCH clauses that follow a WITH are appended to `match_clauses`; each WITH records where
// its following clauses start.
struct QueryStatement {
    std::vector<MatchClause> match_clauses;
    std::optional<Expression> where;  // the WHERE directly after the leading MATCH clauses
    std::vector<WithClause> with_clauses;
    ReturnClause return_clause;
    SourceSpan span;
};

struct InsertStatement {
    std::vector<Pattern> patterns;
};
struct DeleteStatement {
    std::vector<std::string> variables;
};
struct PropertyDefinition {
    std::string name;
    std::string data_type;  // as written, unchecked
    bool nullable = true;   // false when NOT NULL was written
};
struct CreateTypeStatement {
    bool is_edge_type = false;
    std::string name;
    std::vector<PropertyDefinition> properties;
};

using Statement = std::variant<QueryStatement, InsertStatement, DeleteStatement,
                               CreateTypeStatement>;

}  // namespace korvane::gql
