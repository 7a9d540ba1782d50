// PhysicalExpression: an expression compiled for execution. Variables are column positions,
// property names are store key ids and constant label names are label ids, all resolved by
// the planner, so evaluation does no name look-up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/source_span.h"
#include "common/value.h"
#include "plan/logical_expression.h"

namespace korvane::exec {

class ExistsProbe;

enum class ExprKind : uint8_t {
    Constant,     // `constant`
    Column,       // the input chunk's column `column`
    OuterColumn,  // slot `column` of `outer_row`: a value of the enclosing query's row
    Property,     // property `key` of the entity children[0] yields
    Binary,       // children[0] `binary` children[1]
    Unary,        // `unary` children[0]
    Function,     // `function` over children
    List,         // children as list items
    Exists,       // `exists` probed with the current row
    Map,          // children as values of `keys`
    Index,        // children[0][children[1]]
    Slice,        // children[0][children[1]..children[2]], bounds present per `flags`
    Case,         // children = [subject] (when, then)... [else], per `flags`
    Comprehension,  // children[0] the list; children[1] (WHERE) and children[2] (projection)
                    // read the element as column `column`; `comprehension` says what results.
                    // Reduce: children[1] the initial value, children[2] the step, which reads
                    // the element as column `column` and the accumulator as `column` + 1
};
enum class ComprehensionKind : uint8_t { List, All, Any, None, Single, Reduce };

enum class BinaryKind : uint8_t {
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor, Add, Sub, Mul, Div, Mod, Pow,
    StartsWith, EndsWith, Contains, In, Regex
};
enum class UnaryKind : uint8_t { Not, Neg, IsNull, IsNotNull };
// What a column or outer slot holds: identifiers of nodes or edges, or plain values.
enum class EntityKind : uint8_t { None, Node, Edge };

struct PhysicalExpr {
    ExprKind kind = ExprKind::Constant;
    Value constant;
    size_t column = 0;
    EntityKind entity = EntityKind::None;
    // Property: the key id, absent when no stored entity had that key at planning time;
    // then `key_name` is looked up once per chunk (the statement may create the key).
    std::optional<uint32_t> key;
    std::string key_name;
    BinaryKind binary = BinaryKind::Eq;
    UnaryKind unary = UnaryKind::Not;
    plan::FunctionKind function = plan::FunctionKind::Unknown;
    ScalarFunction scalar = nullptr;  // the evaluator of a Scalar function
    // haslabel with a constant label: its id, or absent when no node ever carried it.
    std::optional<uint32_t> label;
    bool label_resolved = false;
    uint8_t flags = 0;
    ComprehensionKind comprehension = ComprehensionKind::List;
    std::vector<std::string> keys;
    std::vector<PhysicalExpr> children;
    std::shared_ptr<std::vector<Value>> outer_row;
    std::shared_ptr<ExistsProbe> exists;
    // Where the query text writes the expression, for the caret of an error it raises; empty
    // when the planner made it.
    SourceSpan span;

    static PhysicalExpr make_constant(Value value) {
        PhysicalExpr e;
        e.constant = std::move(value);
        return e;
    }
    static PhysicalExpr make_column(size_t column, EntityKind entity) {
        PhysicalExpr e;
        e.kind = ExprKind::Column;
        e.column = column;
        e.entity = entity;
        return e;
    }
};

}  // namespace korvane::exec
