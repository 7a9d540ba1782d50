/*
 * Implements the scalar operators. `apply_binary` sends comparisons to `equals`/`compare`,
 * AND/OR/XOR to three-valued logic, and the string predicates and IN to their own checks.
 * Arithmetic comes last, after the null, temporal and non-numeric `+` cases are split off. Integer
 * arithmetic detects overflow with compiler builtins and rejects division by zero, while any float
 * operand moves the operation to double arithmetic. Failures are returned as errors and null
 * results as `Value()`.
 */
#include "exec/value_ops.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/query_memory.h"
#include "common/temporal/temporal_arithmetic.h"
#include "common/value_semantics.h"
#include "common/value_type_name.h"

namespace korvane::exec {

namespace {

// The table is indexed by the enum value, so its order must match BinaryKind's declaration order.
std::string_view symbol(BinaryKind op) {
    static constexpr std::string_view kSymbols[] = {
        "=", "<>", "<", "<=", ">", ">=", "AND", "OR", "XOR", "+", "-", "*", "/", "%", "^",
        "STARTS WITH", "ENDS WITH", "CONTAINS", "IN", "=~"};
    return kSymbols[static_cast<size_t>(op)];
}

// The message names the operator's symbol and the type names of both operands.
std::unexpected<Error> type_error(BinaryKind op, const Value& a, const Value& b) {
    return fail(Error::type_mismatch(
        "operands of '" + std::string(symbol(op)) + "' that suit it",
        std::string(value_type_name(a)) + " and " + std::string(value_type_name(b))));
}

std::unexpected<Error> overflow() { return fail(Error::invalid_value("Integer overflow")); }

// Callers reach this only after `is_number` holds for both operands.
double number(const Value& v) {
    return v.is_int() ? static_cast<double>(v.int_unchecked()) : v.float_unchecked();
}

Result<Cell> integer_arithmetic(BinaryKind op, int64_t a, int64_t b) {
    int64_t result = 0;
    switch (op) {
        case BinaryKind::Add:
            if (__builtin_add_overflow(a, b, &result)) return overflow();
            return Value(result);
        case BinaryKind::Sub:
            if (__builtin_sub_overflow(a, b, &result)) return overflow();
            return Value(result);
        case BinaryKind::Mul:
            if (__builtin_mul_overflow(a, b, &result)) return overflow();
            return Value(result);
        case BinaryKind::Div:
        case BinaryKind::Mod:
            // Both `/` and `%` by zero are errors, not null or infinity.
            if (b == 0) return fail(Error::invalid_value("Division by zero"));
            // INT64_MIN / -1 has no int64 result, and the C++ `%` is undefined for the same pair,
            // so Mod returns the mathematical remainder 0 directly.
            if (a == std::numeric_limits<int64_t>::min() && b == -1) {
                if (op == BinaryKind::Mod) return Value(int64_t{0});
                return overflow();
            }
            return Value(op == BinaryKind::Div ? a / b : a % b);
        // Only `^` reaches the default, and it is computed in double, so `2 ^ 3` gives the float
        // 8.0.
        default: return Value(std::pow(static_cast<double>(a), static_cast<double>(b)));
    }
}

// Float arithmetic raises no errors: `1.0 / 0` gives infinity and `fmod` by zero gives NaN.
Cell float_arithmetic(BinaryKind op, double a, double b) {
    switch (op) {
        case BinaryKind::Add: return Value(a + b);
        case BinaryKind::Sub: return Value(a - b);
        case BinaryKind::Mul: return Value(a * b);
        case BinaryKind::Div: return Value(a / b);
        case BinaryKind::Mod: return Value(std::fmod(a, b));
        default: return Value(std::pow(a, b));
    }
}

// `+` beyond numbers: text with text or a number, lists with lists or elements. A chain of
// them can double a value at each step, so each result must fit the memory budget.
Result<Cell> plus(const Value& a, const Value& b) {
    // The side that is not a list joins as one element, so `[1,2] + 3` gives `[1,2,3]` and `0 +
    // [1]` gives `[0,1]`. The memory check runs before the copy: for `[1,2] + 3` it checks 3
    // Values.
    if (a.is_list() || b.is_list()) {
        auto length = [](const Value& v) { return v.is_list() ? v.list_unchecked().size() : 1; };
        if (auto ok = check_query_memory((length(a) + length(b)) * sizeof(Value)); !ok) {
            return fail(ok.error());
        }
        ValueList items;
        auto add = [&](const Value& v) {
            if (v.is_list()) {
                items.insert(items.end(), v.list_unchecked().begin(), v.list_unchecked().end());
            } else {
                items.push_back(v);
            }
        };
        add(a);
        add(b);
        return Value::list(std::move(items));
    }
    // Numbers are turned into text, so `'a' + 1` gives `'a1'`. Any other kind yields nothing and
    // falls through to the type error.
    auto text = [](const Value& v) -> std::optional<std::string> {
        if (v.is_string()) return std::string(v.text_unchecked());
        if (v.is_int()) return std::to_string(v.int_unchecked());
        if (v.is_float()) return format_double(v.float_unchecked());
        return std::nullopt;
    };
    if (a.is_string() || b.is_string()) {
        auto x = text(a);
        auto y = text(b);
        if (x && y) {
            // The byte count is checked before the joined string is built.
            if (auto ok = check_query_memory(x->size() + y->size()); !ok) return fail(ok.error());
            return Value(std::string_view(*x + *y));
        }
    }
    // This catches cases such as `true + 1` and `'a' + true`.
    return type_error(BinaryKind::Add, a, b);
}

// Dates, times and durations: shifted by durations; durations added, scaled and divided.
Result<Cell> temporal_operands(BinaryKind op, const Value& a, const Value& b) {
    // Only `+ - * /` have a temporal form; every other operator is a type error here.
    std::optional<TemporalOp> temporal_op;
    switch (op) {
        case BinaryKind::Add: temporal_op = TemporalOp::Add; break;
        case BinaryKind::Sub: temporal_op = TemporalOp::Sub; break;
        case BinaryKind::Mul: temporal_op = TemporalOp::Mul; break;
        case BinaryKind::Div: temporal_op = TemporalOp::Div; break;
        default: break;
    }
    if (!temporal_op) return type_error(op, a, b);
    auto result = temporal_arithmetic(*temporal_op, a, b);
    // An empty outer result means the two operands have no temporal meaning together, which is a
    // type error. A failure inside it is passed on as it stands.
    if (!result) return type_error(op, a, b);
    if (!*result) return fail(result->error());
    return Cell(std::move(**result));
}

// AND, OR, XOR over true, false and null; any other operand is a type error.
Result<Cell> logical(BinaryKind op, const Value& a, const Value& b) {
    // The type check comes first, so `false AND 1` is an error even though `false` alone would
    // decide it.
    for (const Value* v : {&a, &b}) {
        if (!v->is_null() && !v->is_bool()) return type_error(op, a, b);
    }
    const std::optional<bool> x = a.is_null() ? std::nullopt : std::optional(a.bool_unchecked());
    const std::optional<bool> y = b.is_null() ? std::nullopt : std::optional(b.bool_unchecked());
    switch (op) {
        case BinaryKind::And:
            // False decides AND even against null: `false AND null` is false, while `true AND
            // null` is null.
            if (x == false || y == false) return Value(false);
            if (!x || !y) return Value();
            return Value(true);
        case BinaryKind::Or:
            if (x == true || y == true) return Value(true);
            if (!x || !y) return Value();
            return Value(false);
        default:
            // XOR cannot be decided with an unknown side, so any null gives null.
            if (!x || !y) return Value();
            return Value(*x != *y);
    }
}

Cell comparison(BinaryKind op, const Value& a, const Value& b) {
    if (op == BinaryKind::Eq || op == BinaryKind::Ne) {
        auto same = equals(a, b);
        // `equals` gives no answer when the result is unknown, and that becomes null.
        if (!same) return Value();
        return Value(op == BinaryKind::Eq ? *same : !*same);
    }
    auto order = compare(a, b);
    // For values without an order, `comparison_is_false` chooses between false and null.
    if (!order) return comparison_is_false(a, b) ? Value(false) : Value();
    switch (op) {
        case BinaryKind::Lt: return Value(*order < 0);
        case BinaryKind::Le: return Value(*order <= 0);
        case BinaryKind::Gt: return Value(*order > 0);
        default: return Value(*order >= 0);
    }
}

}  // namespace

// An unknown equality counts as not equal.
bool values_equal(const Value& a, const Value& b) { return equals(a, b).value_or(false); }

Result<Cell> apply_binary(BinaryKind op, const Value& a, const Value& b) {
    switch (op) {
        case BinaryKind::Eq:
        case BinaryKind::Ne:
        case BinaryKind::Lt:
        case BinaryKind::Le:
        case BinaryKind::Gt:
        case BinaryKind::Ge: return comparison(op, a, b);
        case BinaryKind::And:
        case BinaryKind::Or:
        case BinaryKind::Xor: return logical(op, a, b);
        case BinaryKind::StartsWith:
        case BinaryKind::EndsWith:
        case BinaryKind::Contains: {
            // A non-string operand gives null, not a type error.
            if (!a.is_string() || !b.is_string()) return Value();
            std::string_view x = a.text_unchecked();
            std::string_view y = b.text_unchecked();
            if (op == BinaryKind::StartsWith) return Value(x.starts_with(y));
            if (op == BinaryKind::EndsWith) return Value(x.ends_with(y));
            return Value(x.find(y) != std::string_view::npos);
        }
        case BinaryKind::In: return in_list(a, b);
        case BinaryKind::Regex: return Value();
        default: break;
    }
    // From here on, any null operand gives null before any type check, so `null + true` is null.
    if (a.is_null() || b.is_null()) return Value();
    // Temporal operands are routed before `+`, so a date plus a string fails inside
    // `temporal_operands`.
    if (a.is_temporal() || b.is_temporal()) return temporal_operands(op, a, b);
    if (op == BinaryKind::Add && !(a.is_number() && b.is_number())) return plus(a, b);
    if (!a.is_number() || !b.is_number()) return type_error(op, a, b);
    // Only two integers stay integral; `1 + 2.5` is computed as 1.0 + 2.5 = 3.5.
    if (a.is_int() && b.is_int()) return integer_arithmetic(op, a.int_unchecked(), b.int_unchecked());
    return float_arithmetic(op, number(a), number(b));
}

Result<Cell> in_list(const Value& item, const Value& list) {
    // A null list gives null whatever the item. An empty list gives false, even for a null item.
    if (list.is_null()) return Value();
    if (!list.is_list()) {
        return fail(Error::type_mismatch("a list after IN", std::string(kind_name(list.kind()))));
    }
    bool unknown = false;
    for (const auto& element : list.list_unchecked()) {
        auto same = equals(item, element);
        // The first equal element wins. With no match, one unknown comparison makes the result
        // null: `3 IN [null, 2]` is null, while `3 IN [1, 2]` is false.
        if (same && *same) return Value(true);
        unknown = unknown || !same;
    }
    return unknown ? Value() : Value(false);
}

Result<Cell> apply_unary(UnaryKind op, const Cell& operand) {
    // A missing cell and a null Value are both treated as null.
    const bool null = !operand || operand->is_null();
    switch (op) {
        case UnaryKind::IsNull: return Value(null);
        case UnaryKind::IsNotNull: return Value(!null);
        case UnaryKind::Not:
            if (null) return Value();
            if (!operand->is_bool()) {
                return fail(Error::type_mismatch("a boolean operand of NOT",
                                                 std::string(value_type_name(*operand))));
            }
            return Value(!operand->bool_unchecked());
        case UnaryKind::Neg:
            if (null) return Value();
            if (operand->is_int()) {
                // Negating INT64_MIN has no int64 result.
                if (operand->int_unchecked() == std::numeric_limits<int64_t>::min()) {
                    return overflow();
                }
                return Value(-operand->int_unchecked());
            }
            if (operand->is_float()) return Value(-operand->float_unchecked());
            // Only durations can be negated; every other temporal kind falls to the type error.
            if (const TemporalValue* t = operand->as_temporal(); t && t->type == TemporalType::Duration) {
                return Value::temporal(negate_duration(*t));
            }
            return fail(Error::type_mismatch("a number after unary '-'",
                                             std::string(value_type_name(*operand))));
    }
    return Value();
}

int compare_for_sort(const Value& a, const Value& b) { return order(a, b); }

bool orders_before(const Value& a, const Value& b) { return order(a, b) < 0; }

}  // namespace korvane::exec
