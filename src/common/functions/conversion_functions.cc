// Conversions: toInteger, toFloat, toBoolean, toString and their ...OrNull forms, which give
// null where the plain forms raise a type error.
#include <charconv>
#include <cmath>
#include <limits>

#include "common/functions/function_library.h"
#include "common/temporal/temporal_format.h"

namespace korvane::functions {

namespace {

// std::from_chars rejects a leading '+', so one is stripped first; "+5" parses as 5, while "++5"
// still fails.
std::string_view without_plus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

std::optional<double> parse_float(std::string_view text) {
    text = without_plus(text);
    double result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Parsing succeeds only when the whole text is consumed, so "1.5x" and "" both give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return result;
}

// NaN and any value outside the int64 range (the bound is 2^63) give null rather than an undefined
// cast. Otherwise the cast truncates toward zero, so 3.7 gives 3 and -3.7 gives -3.
Value integer_of(double d) {
    if (std::isnan(d)) return Value();
    if (d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return Value();
    return Value(static_cast<int64_t>(d));
}

// The conversion, or nothing when the kind does not convert (the plain form's type error).
std::optional<Value> integer(const Value& v) {
    if (v.is_null() || v.is_int()) return v;
    if (v.is_float()) return integer_of(v.float_unchecked());
    if (v.is_string()) {
        std::string_view text = without_plus(v.text_unchecked());
        int64_t result = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        // The integer parse is tried first so that large integers keep full precision. "12.9"
        // stops at '.', falls back to the float parse and becomes 12. A string that parses neither
        // way gives null, so even the plain toInteger raises no error for it.
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
            return Value(result);
        }
        auto d = parse_float(v.text_unchecked());
        return d ? integer_of(*d) : Value();
    }
    if (v.is_bool()) return Value(int64_t{v.bool_unchecked() ? 1 : 0});
    // Lists, maps and other kinds reach this point, which is the only case the plain form turns
    // into a type error.
    return std::nullopt;
}

std::optional<Value> floating(const Value& v) {
    if (v.is_null() || v.is_float()) return v;
    if (v.is_int()) return Value(static_cast<double>(v.int_unchecked()));
    if (v.is_string()) {
        auto d = parse_float(v.text_unchecked());
        return d ? Value(*d) : Value();
    }
    return std::nullopt;
}

std::optional<Value> boolean(const Value& v) {
    if (v.is_null() || v.is_bool()) return v;
    if (v.is_string()) {
        // Matching is case-insensitive, so "TRUE" gives true, and any other string gives null.
        // Integers map nonzero to true, while floats fall through to the type-error case.
        std::string lower(v.text_unchecked());
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "true") return Value(true);
        if (lower == "false") return Value(false);
        return Value();
    }
    if (v.is_int()) return Value(v.int_unchecked() != 0);
    return std::nullopt;
}

std::optional<Value> text(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
        case Value::Kind::String: return v;
        case Value::Kind::Bool: return Value(v.bool_unchecked() ? "true" : "false");
        case Value::Kind::Int64: return Value(std::to_string(v.int_unchecked()));
        case Value::Kind::Float64: {
            double d = v.float_unchecked();
            if (std::isnan(d)) return Value("NaN");
            if (std::isinf(d)) return Value(d > 0 ? "Infinity" : "-Infinity");
            std::string out = format_double(d);
            // A formatted whole number such as "3" gets ".0" appended so the text still reads as a
            // float; text that has an exponent is left as it is.
            if (out.find('.') == std::string::npos && out.find('e') == std::string::npos) {
                out += ".0";
            }
            return Value(std::string_view(out));
        }
        case Value::Kind::Temporal: return Value(format_temporal(v.temporal_unchecked()));
        // Any other kind gives nothing, which the plain form reports as a type error.
        default: return std::nullopt;
    }
}

// Only the first argument is converted, since the registry fixes the count at one. A conversion
// that gives nothing becomes a type error naming the function.
template <typename Convert>
Result<Value> strict(std::string_view function, Args args, Convert convert) {
    auto converted = convert(args[0]);
    if (!converted) return argument_error(function, args[0]);
    return *converted;
}

// These are the same conversions, but a result of nothing becomes null instead of an error.
template <typename Convert>
Result<Value> lenient(Args args, Convert convert) {
    return convert(args[0]).value_or(Value());
}

}  // namespace

Result<Value> to_integer(Args args) { return strict("toInteger", args, integer); }
Result<Value> to_float(Args args) { return strict("toFloat", args, floating); }
Result<Value> to_boolean(Args args) { return strict("toBoolean", args, boolean); }
Result<Value> to_string(Args args) { return strict("toString", args, text); }
Result<Value> to_integer_or_null(Args args) { return lenient(args, integer); }
Result<Value> to_float_or_null(Args args) { return lenient(args, floating); }
Result<Value> to_boolean_or_null(Args args) { return lenient(args, boolean); }
Result<Value> to_string_or_null(Args args) { return lenient(args, text); }

}  // namespace korvane::functions
