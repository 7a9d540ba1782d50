/*
 * Renders expressions as one-line text, builds expression nodes through the make_ factories,
 * compares them structurally and joins conjunctions into a tree of bounded depth. Rendering
 * recurses over the kind tag in render_into, with render_literal and render_variable for the
 * leaves; a subquery is rendered as a whole plan by the plan's render and then flattened onto one
 * line. Each factory sets only the fields its kind uses and leaves the rest at their defaults,
 * which matters because equality compares every field except the span.
 */
#include "plan/logical_expression.h"

#include <array>
#include <cctype>

#include "plan/logical_operator.h"

namespace korvane::plan {

namespace {

void render_literal(const Value& value, std::string& out) {
    switch (value.kind()) {
        case Value::Kind::Null: out += "null"; return;
        case Value::Kind::Bool: out += value.bool_unchecked() ? "true" : "false"; return;
        case Value::Kind::Int64: out += std::to_string(value.int_unchecked()); return;
        case Value::Kind::Float64: out += format_double(value.float_unchecked()); return;
        case Value::Kind::String:
            out += '\'';
            for (char c : value.text_unchecked()) {
                // A quote or backslash inside a string gets a backslash before it, so the text
                // it's renders as 'it\'s'.
                if (c == '\'' || c == '\\') out += '\\';
                out += c;
            }
            out += '\'';
            return;
        case Value::Kind::List: {
            out += '[';
            bool first = true;
            for (const auto& item : value.list_unchecked()) {
                if (!first) out += ", ";
                first = false;
                render_literal(item, out);
            }
            out += ']';
            return;
        }
        // Kinds other than those listed fall back to the value's debug text.
        default: out += value.debug_text(); return;
    }
}

void render_variable(const VariableRef& ref, bool with_ids, std::string& out) {
    out += ref.name;
    // An id is appended only when asked for and only once one has been set: n#3 when bound, plain
    // n while unbound.
    if (with_ids && ref.id != kUnboundVariable) out += "#" + std::to_string(ref.id);
}

void render_into(const LogicalExpression& e, bool with_ids, std::string& out) {
    // Renders all children comma-separated between the given brackets, as used for function
    // arguments and list items.
    auto render_list = [&](std::string_view open, std::string_view close) {
        out += open;
        for (size_t i = 0; i < e.children.size(); ++i) {
            if (i > 0) out += ", ";
            render_into(e.children[i], with_ids, out);
        }
        out += close;
    };
    switch (e.kind) {
        case ExpressionKind::Literal: render_literal(e.literal, out); return;
        case ExpressionKind::Variable: render_variable(e.variable, with_ids, out); return;
        case ExpressionKind::Property:
            render_variable(e.variable, with_ids, out);
            out += "." + e.property.text;
            return;
        case ExpressionKind::Parameter: out += "$" + e.name; return;
        case ExpressionKind::Binary:
            // Every binary operation is parenthesised, so precedence is explicit: a + b * c
            // renders as (a + (b * c)).
            out += '(';
            render_into(e.children[0], with_ids, out);
            out += ' ';
            out += binary_op_symbol(e.binary_op);
            out += ' ';
            render_into(e.children[1], with_ids, out);
            out += ')';
            return;
        case ExpressionKind::Unary:
            // The null tests are postfix and follow their operand.
            if (e.unary_op == UnaryOp::IsNull || e.unary_op == UnaryOp::IsNotNull) {
                render_into(e.children[0], with_ids, out);
                out += e.unary_op == UnaryOp::IsNull ? " IS NULL" : " IS NOT NULL";
                return;
            }
            // Any other unary operator is treated as prefix: NOT with a trailing space, negation
            // as a bare minus.
            out += e.unary_op == UnaryOp::Not ? "NOT " : "-";
            render_into(e.children[0], with_ids, out);
            return;
        case ExpressionKind::Function:
            out += e.name;
            render_list("(", ")");
            return;
        case ExpressionKind::List: render_list("[", "]"); return;
        case ExpressionKind::Map:
            out += '{';
            for (size_t i = 0; i < e.children.size(); ++i) {
                if (i > 0) out += ", ";
                // keys and children are parallel, so keys[i] labels children[i].
                out += e.keys[i] + ": ";
                render_into(e.children[i], with_ids, out);
            }
            out += '}';
            return;
        case ExpressionKind::Index:
            render_into(e.children[0], with_ids, out);
            out += '[';
            render_into(e.children[1], with_ids, out);
            out += ']';
            return;
        case ExpressionKind::Slice:
            render_into(e.children[0], with_ids, out);
            out += '[';
            // A bound is rendered only when its flag is set; an unwritten bound still occupies its
            // child slot as a null literal, so children[2] is always the upper bound.
            if (e.flags & kSliceHasFrom) render_into(e.children[1], with_ids, out);
            out += "..";
            if (e.flags & kSliceHasTo) render_into(e.children[2], with_ids, out);
            out += ']';
            return;
        case ExpressionKind::Comprehension:
            out += e.name + "(";
            // reduce(acc = init, x IN list | step) keeps its accumulator where others keep WHERE.
            if (e.name == kReduce) {
                // children[3] holds the accumulator and children[1] its initial value, giving for
                // example reduce(acc = 0, x IN l | acc + x).
                render_into(e.children[3], with_ids, out);
                out += " = ";
                render_into(e.children[1], with_ids, out);
                out += ", ";
            }
            render_variable(e.variable, with_ids, out);
            out += " IN ";
            render_into(e.children[0], with_ids, out);
            // Other comprehensions always print WHERE, including the true literal stored when none
            // was written.
            if (e.name != kReduce) {
                out += " WHERE ";
                render_into(e.children[1], with_ids, out);
            }
            out += " | ";
            render_into(e.children[2], with_ids, out);
            out += ")";
            return;
        case ExpressionKind::Case:
            out += "CASE";
            // Case children print in stored order separated by spaces, without WHEN, THEN or ELSE
            // keywords.
            for (const auto& child : e.children) {
                out += ' ';
                render_into(child, with_ids, out);
            }
            out += " END";
            return;
        case ExpressionKind::Exists: {
            // A subquery whose name is list is a pattern comprehension.
            out += e.name == kListComprehension ? "LIST { " : "EXISTS { ";
            std::string plan = render(*e.subquery, with_ids);
            // One line: the operators from the top down, separated by " <- ".
            size_t start = 0;
            bool first = true;
            while (start < plan.size()) {
                size_t end = plan.find('\n', start);
                if (end == std::string::npos) end = plan.size();
                std::string_view line(plan.data() + start, end - start);
                // Strips leading spaces; on an all-space line find_first_not_of returns npos,
                // which the min clamps to the line length.
                line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
                if (!first) out += " <- ";
                first = false;
                out += line;
                // Steps past the newline; the last line ends at plan.size(), so start then passes
                // the end and the loop stops.
                start = end + 1;
            }
            out += " }";
            return;
        }
    }
}

}  // namespace

FunctionKind resolve_function(std::string_view name) {
    const FunctionInfo* info = find_function(name);
    return info ? info->kind : FunctionKind::Unknown;
}

std::string_view binary_op_symbol(BinaryOp op) {
    // Indexed by the enum's underlying value, so this order must match BinaryOp's declaration,
    // twenty entries for twenty operators.
    static constexpr std::array<std::string_view, 20> kSymbols = {
        "=", "<>", "<", "<=", ">", ">=", "AND", "OR", "XOR", "+", "-", "*", "/", "%", "^",
        "STARTS WITH", "ENDS WITH", "CONTAINS", "IN", "=~"};
    return kSymbols[static_cast<size_t>(op)];
}

LogicalExpression LogicalExpression::make_literal(Value value) {
    LogicalExpression e;
    e.kind = ExpressionKind::Literal;
    e.literal = std::move(value);
    return e;
}

LogicalExpression LogicalExpression::make_variable(std::string name) {
    LogicalExpression e;
    e.kind = ExpressionKind::Variable;
    // The id stays kUnboundVariable until the binder assigns one.
    e.variable.name = std::move(name);
    return e;
}

LogicalExpression LogicalExpression::make_property(std::string variable, std::string key) {
    LogicalExpression e;
    e.kind = ExpressionKind::Property;
    e.variable.name = std::move(variable);
    // The property's key_id stays empty; only the text is known here.
    e.property.text = std::move(key);
    return e;
}

LogicalExpression LogicalExpression::make_parameter(std::string name) {
    LogicalExpression e;
    e.kind = ExpressionKind::Parameter;
    e.name = std::move(name);
    return e;
}

LogicalExpression LogicalExpression::make_binary(LogicalExpression left, BinaryOp op,
                                                 LogicalExpression right) {
    LogicalExpression e;
    e.kind = ExpressionKind::Binary;
    e.binary_op = op;
    e.children.reserve(2);
    e.children.push_back(std::move(left));
    e.children.push_back(std::move(right));
    return e;
}

LogicalExpression LogicalExpression::make_unary(UnaryOp op, LogicalExpression operand) {
    LogicalExpression e;
    e.kind = ExpressionKind::Unary;
    e.unary_op = op;
    e.children.push_back(std::move(operand));
    return e;
}

LogicalExpression LogicalExpression::make_function(std::string name,
                                                   std::vector<LogicalExpression> args) {
    LogicalExpression e;
    e.kind = ExpressionKind::Function;
    // The kind is resolved from the name before the name is moved into the node.
    e.function = resolve_function(name);
    e.name = std::move(name);
    e.children = std::move(args);
    return e;
}

LogicalExpression LogicalExpression::make_list(std::vector<LogicalExpression> items) {
    LogicalExpression e;
    e.kind = ExpressionKind::List;
    e.children = std::move(items);
    return e;
}

LogicalExpression LogicalExpression::make_exists(LogicalOperator subquery) {
    LogicalExpression e;
    e.kind = ExpressionKind::Exists;
    // The node takes ownership of the subquery plan; correlated stays empty until the binder fills
    // it.
    e.subquery = Box<LogicalOperator>(std::move(subquery));
    return e;
}

bool LogicalExpression::operator==(const LogicalExpression& o) const {
    // Compares every field except span, so the same expression written at two places is equal;
    // subquery compares the pointed-to plans through Box.
    return kind == o.kind && literal == o.literal && variable == o.variable &&
           property == o.property && name == o.name && binary_op == o.binary_op &&
           unary_op == o.unary_op && function == o.function && distinct == o.distinct &&
           flags == o.flags && keys == o.keys && children == o.children &&
           subquery == o.subquery && correlated == o.correlated;
}

namespace {

// Parts [first, last) joined by AND: left-deep for a few, balanced beyond, so that a
// conjunction of 100,000 labels is 17 levels high.
LogicalExpression conjoin(std::vector<LogicalExpression>& parts, size_t first, size_t last) {
    // Ranges of up to eight parts chain left-deep, ((a AND b) AND c); a larger range splits at its
    // midpoint and each half recurses.
    constexpr size_t kLeftDeep = 8;
    if (last - first > kLeftDeep) {
        // For 20 parts the halves are [0, 10) and [10, 20), each split again into two ranges of
        // five that chain left-deep.
        size_t middle = first + (last - first) / 2;
        return LogicalExpression::make_binary(conjoin(parts, first, middle), BinaryOp::And,
                                              conjoin(parts, middle, last));
    }
    // Parts are moved out, so the vector is left holding moved-from expressions.
    LogicalExpression result = std::move(parts[first]);
    for (size_t i = first + 1; i < last; ++i) {
        result = LogicalExpression::make_binary(std::move(result), BinaryOp::And,
                                                std::move(parts[i]));
    }
    return result;
}

}  // namespace

LogicalExpression make_conjunction(std::vector<LogicalExpression> parts) {
    // Parts must be non-empty: with none, conjoin would read parts[0].
    return conjoin(parts, 0, parts.size());
}

std::string render(const LogicalExpression& expression, bool with_ids) {
    std::string out;
    // Renders into one string that grows as the recursion appends.
    render_into(expression, with_ids, out);
    return out;
}

}  // namespace korvane::plan
