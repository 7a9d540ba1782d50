#include "exec/value_ops.h"

#include <cmath>
#include <limits>

namespace korvane::exec {

namespace {

std::optional<double> number(const Value& v) {
    if (v.is_int()) return static_cast<double>(v.int_unchecked());
    if (v.is_float()) return v.float_unchecked();
    return std::nullopt;
}

template <typename T>
int three_way(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

Cell integer_arithmetic(BinaryKind op, int64_t a, int64_t b) {
    auto ua = static_cast<uint64_t>(a);
    auto ub = static_cast<uint64_t>(b);
    switch (op) {
        case BinaryKind::Add: return Value(static_cast<int64_t>(ua + ub));
        case BinaryKind::Sub: return Value(static_cast<int64_t>(ua - ub));
        case BinaryKind::Mul: return Value(static_cast<int64_t>(ua * ub));
        case BinaryKind::Div:
            if (b == 0 || (a == std::numeric_limits<int64_t>::min() && b == -1)) return {};
            return Value(a / b);
        case BinaryKind::Mod:
            if (b == 0) return {};
            if (b == -1) return Value(int64_t{0});
            return Value(a % b);
        case BinaryKind::Pow: return Value(std::pow(static_cast<double>(a), static_cast<double>(b)));
        default: return {};
    }
}

Cell float_arithmetic(BinaryKind op, double a, double b) {
    switch (op) {
        case BinaryKind::Add: return Value(a + b);
        case BinaryKind::Sub: return Value(a - b);
        case BinaryKind::Mul: return Value(a * b);
        case BinaryKind::Div: return Value(a / b);
        case BinaryKind::Mod:
            if (b == 0) return {};
            return Value(std::fmod(a, b));
        case BinaryKind::Pow: return Value(std::pow(a, b));
        default: return {};
    }
}

Cell string_operator(BinaryKind op, std::string_view a, std::string_view b) {
    switch (op) {
        case BinaryKind::StartsWith: return Value(a.starts_with(b));
        case BinaryKind::EndsWith: return Value(a.ends_with(b));
        case BinaryKind::Contains: return Value(a.find(b) != std::string_view::npos);
        default: return {};
    }
}

Cell logical_operator(BinaryKind op, const Value& a, const Value& b) {
    if (!a.is_bool() || !b.is_bool()) return {};
    bool x = a.bool_unchecked();
    bool y = b.bool_unchecked();
    switch (op) {
        case BinaryKind::And: return Value(x && y);
        case BinaryKind::Or: return Value(x || y);
        default: return Value(x != y);
    }
}

}  // namespace

bool values_equal(const Value& a, const Value& b) {
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    if (a.is_int() && b.is_int()) return a.int_unchecked() == b.int_unchecked();
    if (a.is_number() && b.is_number()) {
        return std::fabs(*number(a) - *number(b)) < std::numeric_limits<double>::epsilon();
    }
    if (a.is_bool() && b.is_bool()) return a.bool_unchecked() == b.bool_unchecked();
    if (a.is_string() && b.is_string()) return a.text_unchecked() == b.text_unchecked();
    return false;
}

std::optional<int> compare_for_predicate(const Value& a, const Value& b) {
    if (a.is_int() && b.is_int()) return three_way(a.int_unchecked(), b.int_unchecked());
    if (a.is_number() && b.is_number()) {
        double x = *number(a);
        double y = *number(b);
        if (std::isnan(x) || std::isnan(y)) return 0;
        return three_way(x, y);
    }
    if (a.is_string() && b.is_string()) return three_way(a.text_unchecked(), b.text_unchecked());
    return std::nullopt;
}

Cell apply_binary(BinaryKind op, const Value& a, const Value& b) {
    switch (op) {
        case BinaryKind::Eq: return Value(values_equal(a, b));
        case BinaryKind::Ne: return Value(!values_equal(a, b));
        case BinaryKind::Lt:
        case BinaryKind::Le:
        case BinaryKind::Gt:
        case BinaryKind::Ge: {
            auto order = compare_for_predicate(a, b);
            if (!order) return {};
            if (op == BinaryKind::Lt) return Value(*order < 0);
            if (op == BinaryKind::Le) return Value(*order <= 0);
            if (op == BinaryKind::Gt) return Value(*order > 0);
            return Value(*order >= 0);
        }
        case BinaryKind::And:
        case BinaryKind::Or:
        case BinaryKind::Xor: return logical_operator(op, a, b);
        case BinaryKind::StartsWith:
        case BinaryKind::EndsWith:
        case BinaryKind::Contains:
            if (!a.is_string() || !b.is_string()) return {};
            return string_operator(op, a.text_unchecked(), b.text_unchecked());
        case BinaryKind::In:
        case BinaryKind::Regex: return {};
        default: break;
    }
    if (a.is_int() && b.is_int()) return integer_arithmetic(op, a.int_unchecked(), b.int_unchecked());
    auto x = number(a);
    auto y = number(b);
    if (!x || !y) return {};
    return float_arithmetic(op, *x, *y);
}

Cell apply_unary(UnaryKind op, const Cell& operand) {
    switch (op) {
        case UnaryKind::IsNull: return Value(!operand || operand->is_null());
        case UnaryKind::IsNotNull: return Value(operand && !operand->is_null());
        case UnaryKind::Not:
            if (!operand || !operand->is_bool()) return {};
            return Value(!operand->bool_unchecked());
        case UnaryKind::Neg:
            if (!operand) return {};
            if (operand->is_int()) {
                return Value(static_cast<int64_t>(0 - static_cast<uint64_t>(operand->int_unchecked())));
            }
            if (operand->is_float()) return Value(-operand->float_unchecked());
            return {};
    }
    return {};
}

int compare_for_sort(const Value& a, const Value& b) {
    // Sorting also orders booleans; every other pair compares as a predicate would, and
    // values of unrelated kinds tie.
    if (a.is_bool() && b.is_bool()) return three_way(a.bool_unchecked(), b.bool_unchecked());
    return compare_for_predicate(a, b).value_or(0);
}

bool orders_before(const Value& a, const Value& b) {
    bool comparable = (a.is_bool() && b.is_bool()) || (a.is_number() && b.is_number()) ||
                      (a.is_string() && b.is_string());
    return comparable && compare_for_sort(a, b) < 0;
}

}  // namespace korvane::exec
