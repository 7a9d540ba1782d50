// LogicalExpression: the expressions of a logical plan, resolved as far as the front end can.
//
// One node type with a kind tag; which fields are meaningful depends on the kind:
//   Literal    `literal` (a Value: Null, Bool, Int64, Float64, String, or a List of those)
//   Variable   `variable` (name, and the id the binder gives it)
//   Property   `variable`.`property` (key text, plus room for the store's key id)
//   Parameter  `name` (without '$'); substituted by value before execution
//   Binary     `binary_op`, children[0] (left) and children[1] (right)
//   Unary      `unary_op`, children[0]
//   Function   `function` (resolved kind), `name` (as written), children = arguments.
//              Aggregate kinds appear only inside AggregateOp, never in other operators.
//   List       children = items
//   Exists     `subquery` (a plan of its own whose variables share the query's id space) and
//              `correlated`: the outer variables the subquery reads, filled by the binder.
//              True when the subquery yields a row; with `name` "list" (a pattern
//              comprehension), the list of the first column of its rows instead. `keys`: the
//              names a pattern predicate writes, which must be bound outside it.
//   Map        children = values, `keys` = their keys, in the order written
//   Index      children[0][children[1]]: a list element, a map entry or an entity property
//   Slice      children[0][children[1]..children[2]]; `flags` say which bounds were written
//              (an unwritten one is a null literal)
//   Case       children = [subject] (when, then)... [else]; `flags` say which are present
//   Comprehension  `variable` ranges over children[0]; children[1] is the WHERE (true when
//              none was written), children[2] the projection (the variable itself when none).
//              `name` is "list" for [x IN l WHERE p | e], or "all", "any", "none", "single".
//              With `name` "reduce" (reduce(acc = init, x IN l | e)): children[1] is init,
//              children[2] e, and children[3] the accumulator variable.
// Variables carry ids once the binder has run: the same id means the same value everywhere
// in the plan, so later stages map ids to columns and never compare names.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_registry.h"
#include "common/source_span.h"
#include "common/value.h"
#include "plan/box.h"

namespace korvane::plan {

struct LogicalOperator;

using VariableId = uint32_t;
inline constexpr VariableId kUnboundVariable = std::numeric_limits<VariableId>::max();

// A reference to a query variable: its name (for messages and column names) and its id.
struct VariableRef {
    std::string name;
    VariableId id = kUnboundVariable;
    bool operator==(const VariableRef&) const = default;
};

// A property name as written, with the store's key id once someone resolves it.
struct PropertyName {
    std::string text;
    std::optional<uint32_t> key_id;
    bool operator==(const PropertyName&) const = default;
};

enum class ExpressionKind : uint8_t {
    Literal, Variable, Property, Parameter, Binary, Unary, Function, List, Exists, Map, Index,
    Slice, Case, Comprehension
};

// What a Comprehension computes, in LogicalExpression::name.
inline constexpr std::string_view kListComprehension = "list";
inline constexpr std::string_view kReduce = "reduce";

// LogicalExpression::flags of Slice and Case.
inline constexpr uint8_t kSliceHasFrom = 1;
inline constexpr uint8_t kSliceHasTo = 2;
inline constexpr uint8_t kCaseHasSubject = 1;
inline constexpr uint8_t kCaseHasElse = 2;
enum class BinaryOp : uint8_t {
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor, Add, Sub, Mul, Div, Mod, Pow,
    StartsWith, EndsWith, Contains, In, Regex
};
enum class UnaryOp : uint8_t { Not, Neg, IsNull, IsNotNull };

using korvane::FunctionKind;
using korvane::function_name;
using korvane::is_aggregate;

// Case-insensitive lookup in the function registry: "COUNT" and "count" give Count, "toUpper"
// gives Scalar; Unknown for a name no function has.
FunctionKind resolve_function(std::string_view name);
std::string_view binary_op_symbol(BinaryOp op);  // "=", "<>", "AND", "+", ...

struct LogicalExpression {
    ExpressionKind kind = ExpressionKind::Literal;
    Value literal;
    VariableRef variable;
    PropertyName property;
    std::string name;
    BinaryOp binary_op = BinaryOp::Eq;
    UnaryOp unary_op = UnaryOp::Not;
    FunctionKind function = FunctionKind::Unknown;
    bool distinct = false;  // an aggregate over distinct values
    uint8_t flags = 0;
    std::vector<std::string> keys;
    std::vector<LogicalExpression> children;
    Box<LogicalOperator> subquery;
    std::vector<VariableRef> correlated;
    // Where the query text writes it (its operator, function name or first token); empty for
    // expressions the planner makes. Not part of equality.
    SourceSpan span;

    static LogicalExpression make_literal(Value value);
    static LogicalExpression make_variable(std::string name);
    static LogicalExpression make_property(std::string variable, std::string key);
    static LogicalExpression make_parameter(std::string name);
    static LogicalExpression make_binary(LogicalExpression left, BinaryOp op,
                                         LogicalExpression right);
    static LogicalExpression make_unary(UnaryOp op, LogicalExpression operand);
    static LogicalExpression make_function(std::string name, std::vector<LogicalExpression> args);
    static LogicalExpression make_list(std::vector<LogicalExpression> items);
    static LogicalExpression make_exists(LogicalOperator subquery);

    bool operator==(const LogicalExpression&) const;
};

// Conjunction of the parts (left-deep up to eight, balanced beyond); the parts must be
// non-empty.
LogicalExpression make_conjunction(std::vector<LogicalExpression> parts);

// GQL-like text: n.age > 30 renders as (n.age > 30), strings in single quotes. With ids,
// variables render as name#id.
std::string render(const LogicalExpression& expression, bool with_ids = false);

// Calls `visit` on every variable reference the expression reads, subqueries excluded
// (their outer reads are listed in `correlated`, which is visited instead).
template <typename Visit>
void for_each_variable(const LogicalExpression& e, Visit&& visit) {
    switch (e.kind) {
        case ExpressionKind::Variable:
        case ExpressionKind::Property: visit(e.variable); break;
        case ExpressionKind::Exists:
            for (const auto& ref : e.correlated) visit(ref);
            break;
        default: break;
    }
    for (const auto& child : e.children) for_each_variable(child, visit);
}

}  // namespace korvane::plan
