/*
 * Computes the values of constant expressions by recursing over literals, negation, binary
 * arithmetic, lists and deterministic scalar calls. Any part that cannot be folded makes the whole
 * expression unfoldable, reported as an empty optional. Two integer operands go through checked
 * 64-bit arithmetic, mixed or float operands through double arithmetic, and function calls through
 * the function registry's evaluator.
 */
#include "plan/constant_folder.h"

#include <cmath>

#include "common/functions/temporal_functions.h"

namespace korvane::plan {

namespace {

std::optional<Value> fold_integers(BinaryOp op, int64_t a, int64_t b) {
    int64_t result = 0;
    switch (op) {
        case BinaryOp::Add:
            // An overflow leaves the expression unfolded rather than producing a wrapped value.
            if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
            return Value(result);
        case BinaryOp::Sub:
            if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
            return Value(result);
        case BinaryOp::Mul:
            if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
            return Value(result);
        case BinaryOp::Div:
        case BinaryOp::Mod:
            // Division by zero stays unfolded, and so does INT64_MIN with -1, whose quotient and
            // remainder both overflow.
            if (b == 0 || (a == INT64_MIN && b == -1)) return std::nullopt;
            return Value(op == BinaryOp::Div ? a / b : a % b);
        default: return std::nullopt;
    }
}

std::optional<Value> fold_floats(BinaryOp op, double a, double b) {
    switch (op) {
        case BinaryOp::Add: return Value(a + b);
        case BinaryOp::Sub: return Value(a - b);
        case BinaryOp::Mul: return Value(a * b);
        // Only Mod rejects a zero divisor, so 1.0 / 0.0 folds to an IEEE infinity.
        case BinaryOp::Div: return Value(a / b);
        case BinaryOp::Mod:
            // fmod with a zero divisor gives NaN, so that case is left unfolded.
            if (b == 0) return std::nullopt;
            return Value(std::fmod(a, b));
        default: return std::nullopt;
    }
}

// Widens an integer to double so mixed operands fold as floats: 1 + 2.5 gives 3.5.
std::optional<double> as_number(const Value& v) {
    if (v.is_int()) return static_cast<double>(v.int_unchecked());
    if (v.is_float()) return v.float_unchecked();
    return std::nullopt;
}

// Only registered functions qualify, minus the three excluded here by name.
bool deterministic(std::string_view name) {
    const FunctionInfo* info = find_function(name);
    return info && info->name != "rand" && info->name != "timestamp" &&
           info->name != "randomuuid";
}

}  // namespace

// A scalar function of constants, by the evaluator the query would run (an error leaves it
// to run, and fail, then).
std::optional<Value> fold_function(const LogicalExpression& e) {
    // Aggregates and other non-scalar kinds are never folded.
    if (e.function != FunctionKind::Scalar || !deterministic(e.name)) return std::nullopt;
    std::vector<Value> args;
    for (const auto& child : e.children) {
        // Each argument must fold by itself; a variable or parameter anywhere inside leaves the
        // call unfolded.
        auto arg = fold_constant(child);
        if (!arg) return std::nullopt;
        args.push_back(std::move(*arg));
    }
    // The clock check is given the folded arguments, so whether a call reads the clock may depend
    // on its arguments.
    if (functions::reads_clock(e.name, args)) return std::nullopt;
    auto result = find_function(e.name)->evaluate(args);
    // An evaluation error is not reported here; the call stays in the plan.
    if (!result) return std::nullopt;
    return std::move(*result);
}

std::optional<Value> fold_constant(const LogicalExpression& e) {
    switch (e.kind) {
        case ExpressionKind::Literal: return e.literal;
        case ExpressionKind::Unary: {
            auto operand = fold_constant(e.children[0]);
            // The operand is folded first, but only negation folds; NOT and the null tests give
            // nothing even on constants.
            if (!operand || e.unary_op != UnaryOp::Neg) return std::nullopt;
            if (operand->is_int()) {
                // The negation of INT64_MIN is not representable, so it stays unfolded.
                if (operand->int_unchecked() == INT64_MIN) return std::nullopt;
                return Value(-operand->int_unchecked());
            }
            if (operand->is_float()) return Value(-operand->float_unchecked());
            return std::nullopt;
        }
        case ExpressionKind::Binary: {
            auto left = fold_constant(e.children[0]);
            // The right side is folded only when the left side succeeded.
            auto right = left ? fold_constant(e.children[1]) : std::nullopt;
            if (!left || !right) return std::nullopt;
            // Two integers stay integral: 7 / 2 folds to 3, while 7 / 2.0 goes through as_number
            // and folds to 3.5.
            if (left->is_int() && right->is_int()) {
                return fold_integers(e.binary_op, left->int_unchecked(), right->int_unchecked());
            }
            auto a = as_number(*left);
            auto b = as_number(*right);
            // Strings, booleans, nulls and lists are not folded as arithmetic operands.
            if (!a || !b) return std::nullopt;
            // Comparison, logical and string operators fall to the default case of fold_floats and
            // stay unfolded.
            return fold_floats(e.binary_op, *a, *b);
        }
        case ExpressionKind::List: {
            ValueList items;
            for (const auto& child : e.children) {
                auto item = fold_constant(child);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value::list(std::move(items));
        }
        case ExpressionKind::Function: return fold_function(e);
        default: return std::nullopt;
    }
}

}  // namespace korvane::plan
