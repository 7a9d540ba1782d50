// Syntax tree: the parser's output. It mirrors the query text (clauses, patterns, expressions,
// names as written, literals already decoded) and resolves nothing. Every node owns its
// children; a tree is built once per query, translated, and dropped.
#pragma once

#include <cstdint>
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
struct SingleQuery;
using ExpressionPtr = std::unique_ptr<Expression>;

// The same order as the logical plan's BinaryOp and UnaryOp.
enum class BinaryOperator : uint8_t {
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor, Add, Sub, Mul, Div, Mod, Pow,
    StartsWith, EndsWith, Contains, In, Regex
};
enum class UnaryOperator : uint8_t { Not, Neg, IsNull, IsNotNull, Plus };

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
// `base.property`.
struct PropertyAccess {
    ExpressionPtr base;
    std::string property;
};
// In a chain a < b < c, read as (a < b) AND (<missing> < c), the second comparison has no
// left operand: it compares the right operand of the comparison before it.
struct BinaryExpression {
    ExpressionPtr left;
    BinaryOperator op;
    ExpressionPtr right;
};
struct UnaryExpression {
    UnaryOperator op;
    ExpressionPtr operand;
};
// `name` as written (case preserved). `star` for count(*).
struct FunctionCall {
    std::string name;
    std::vector<Expression> args;
    bool distinct = false;
    bool star = false;
};
struct ListExpression {
    std::vector<Expression> items;
};
// {k: v, ...} in the order written.
struct MapExpression {
    std::vector<std::pair<std::string, Expression>> entries;
};
// `base[index]`.
struct IndexExpression {
    ExpressionPtr base;
    ExpressionPtr index;
};
// `base[from..to]`, either bound may be missing.
struct SliceExpression {
    ExpressionPtr base;
    ExpressionPtr from;
    ExpressionPtr to;
};
// `operand:A:B`: true when the node carries every label.
struct LabelTest {
    ExpressionPtr operand;
    std::vector<std::string> labels;
};
struct CaseAlternative {
    ExpressionPtr when;
    ExpressionPtr then;
};
// Simple CASE when `subject` is present, searched CASE otherwise.
struct CaseExpression {
    ExpressionPtr subject;
    std::vector<CaseAlternative> alternatives;
    ExpressionPtr otherwise;
};
// [x IN list WHERE p | e]; `where` and `projection` may be missing.
struct ListComprehension {
    std::string variable;
    ExpressionPtr list;
    ExpressionPtr where;
    ExpressionPtr projection;
};
enum class QuantifierKind : uint8_t { All, Any, None, Single };
// all/any/none/single(x IN list WHERE p).
struct Quantifier {
    QuantifierKind kind;
    std::string variable;
    ExpressionPtr list;
    ExpressionPtr where;
};
// reduce(acc = init, x IN list | e).
struct Reduce {
    std::string accumulator;
    ExpressionPtr init;
    std::string variable;
    ExpressionPtr list;
    ExpressionPtr expression;
};
// n{.name, k: expr, .*}.
struct MapProjectionItem {
    std::string key;
    ExpressionPtr value;  // missing for `.key` (the base's property) and `.*`
    bool all_properties = false;
};
struct MapProjection {
    ExpressionPtr base;
    std::vector<MapProjectionItem> items;
};
// EXISTS { MATCH ... [WHERE ...] } (MATCH clauses only), or EXISTS { pattern [WHERE ...] }
// read as one MATCH.
struct ExistsSubquery {
    std::unique_ptr<SingleQuery> query;
};

struct Expression {
    std::variant<Literal, Variable, Parameter, PropertyAccess, BinaryExpression, UnaryExpression,
                 FunctionCall, ListExpression, MapExpression, IndexExpression, SliceExpression,
                 LabelTest, CaseExpression, ListComprehension, Quantifier, Reduce, MapProjection,
                 ExistsSubquery>
        node;
    SourceSpan span;      // the first token of the expression
    uint32_t height = 1;  // of the tree below and including this node
};

// `lower..upper` of a variable-length edge; `*` alone leaves both open.
struct LengthRange {
    std::optional<int64_t> lower;
    std::optional<int64_t> upper;
};

using PropertyMap = std::vector<std::pair<std::string, Expression>>;

struct NodePattern {
    std::optional<std::string> variable;
    std::vector<std::string> labels;
    // The {key: value} map in the order written; duplicate keys are kept.
    PropertyMap properties;
    // A `$map` written in place of the map.
    std::optional<Expression> parameter_map;
    bool map_written = false;  // a map or `$map` was written, even an empty `{}`
    SourceSpan span;
};

enum class EdgeDirection : uint8_t { Outgoing, Incoming, Undirected };

struct EdgePattern {
    std::optional<std::string> variable;
    std::vector<std::string> types;  // any of them matches
    EdgeDirection direction = EdgeDirection::Outgoing;
    PropertyMap properties;
    std::optional<LengthRange> length;  // variable length when present
    NodePattern target;
    SourceSpan span;
};

// A lone node pattern has no edges; a path of n edges has n + 1 node patterns.
struct Pattern {
    std::optional<std::string> path_variable;
    // shortestPath(...) or allShortestPaths(...) around the pattern, as written.
    std::optional<std::string> path_function;
    NodePattern start;
    std::vector<EdgePattern> edges;
    SourceSpan span;
};

struct MatchClause {
    bool optional = false;
    std::vector<Pattern> patterns;  // at least one
    std::optional<Expression> where;
    SourceSpan span;
};

struct UnwindClause {
    Expression list;
    std::string variable;
    SourceSpan span;
};

struct ReturnItem {
    Expression expression;
    std::optional<std::string> alias;
    // The item's text as written: the default column name of an unaliased expression.
    std::string text;
};

struct OrderByItem {
    Expression expression;
    bool descending = false;
};

// What WITH and RETURN share: the items and their ordering and paging.
struct ProjectionBody {
    bool distinct = false;
    bool star = false;             // `*`: every variable in scope, before `items`
    std::vector<ReturnItem> items;
    std::vector<OrderByItem> order_by;
    std::optional<Expression> skip;
    std::optional<Expression> limit;
};

struct WithClause {
    ProjectionBody body;
    std::optional<Expression> where;
    SourceSpan span;
};

struct ReturnClause {
    ProjectionBody body;
    SourceSpan span;
};

// CREATE or INSERT: every pattern element not bound before is created.
struct CreateClause {
    std::vector<Pattern> patterns;
    SourceSpan span;
};

// One item of SET or REMOVE (or of MERGE's ON CREATE / ON MATCH SET) on `variable`:
//   Property  variable.property = value   (REMOVE variable.property: no value)
//   Replace   variable = value            Merge  variable += value
//   Labels    variable:A:B                (SET adds them, REMOVE removes them)
struct SetItem {
    enum class Kind : uint8_t { Property, Replace, Merge, Labels };
    Kind kind = Kind::Property;
    std::string variable;
    std::string property;
    std::optional<Expression> value;
    std::vector<std::string> labels;
    SourceSpan span;
};

struct SetClause {
    std::vector<SetItem> items;
    SourceSpan span;
};

struct RemoveClause {
    std::vector<SetItem> items;  // Property items without a value, or Labels
    SourceSpan span;
};

// [DETACH] DELETE expression, ...
struct DeleteClause {
    bool detach = false;
    std::vector<Expression> targets;
    SourceSpan span;
};

struct MergeClause {
    Pattern pattern;
    std::vector<SetItem> on_create;
    std::vector<SetItem> on_match;
    SourceSpan span;
};

struct SingleQuery;

// FOREACH (variable IN list | updating clauses): `body` holds the clauses.
struct ForeachClause {
    std::string variable;
    Expression list;
    std::unique_ptr<SingleQuery> body;
    SourceSpan span;
};

// A clause the grammar knows but the engine does not run yet; its keyword names it in the
// "is not supported" error.
struct UnsupportedClause {
    std::string keyword;
    SourceSpan span;
};

using Clause = std::variant<MatchClause, UnwindClause, WithClause, ReturnClause, CreateClause,
                            SetClause, RemoveClause, DeleteClause, MergeClause, ForeachClause,
                            UnsupportedClause>;

// Clauses in the order written; the translator plans them one after the other.
struct SingleQuery {
    std::vector<Clause> clauses;
    SourceSpan span;
};

// Single queries joined by UNION; `union_all[i]` joins parts i and i + 1.
struct QueryStatement {
    std::vector<SingleQuery> parts;
    std::vector<bool> union_all;
    SourceSpan span;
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

using Statement = std::variant<QueryStatement, DeleteStatement, CreateTypeStatement>;

}  // namespace korvane::gql
