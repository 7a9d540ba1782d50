/*
 * apply_scalar_function computes coalesce, exists, length/size and the
 * toString/toInteger/toFloat/toBoolean conversions over cells that are already evaluated. An
 * absent Cell comes back for a wrong argument count, an unsupported type, an unparsable text or a
 * function kind not handled here.
 */
#include "exec/scalar_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvane::exec {

namespace {

using plan::FunctionKind;

Cell length_of(const Value& v) {
    // Length counts the chars of the text, which are bytes, not characters.
    if (v.is_string()) return Value(static_cast<int64_t>(v.text_unchecked().size()));
    if (v.is_list()) return Value(static_cast<int64_t>(v.list_unchecked().size()));
    return {};
}

Cell to_integer(const Value& v) {
    if (v.is_int()) return v;
    if (v.is_float()) {
        double d = v.float_unchecked();
        // NaN becomes 0. Floats at or beyond ±9.2233720368547758e18 are clamped, because casting a
        // value out of int64_t range to int64_t is undefined. Others truncate toward zero: 2.9
        // gives 2 and -2.9 gives -2.
        if (std::isnan(d)) return Value(int64_t{0});
        if (d >= 9.2233720368547758e18) return Value(std::numeric_limits<int64_t>::max());
        if (d <= -9.2233720368547758e18) return Value(std::numeric_limits<int64_t>::min());
        return Value(static_cast<int64_t>(d));
    }
    if (!v.is_string()) return {};
    std::string_view text = v.text_unchecked();
    // std::from_chars accepts no leading '+', so it is stripped first. "+42" gives 42, and "+"
    // alone ends up empty and is rejected.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Leading spaces, trailing characters ("42abc") and out-of-range numbers all fail here and
    // give an absent Cell.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return Value(result);
}

Cell to_float(const Value& v) {
    if (v.is_float()) return v;
    if (v.is_int()) return Value(static_cast<double>(v.int_unchecked()));
    if (!v.is_string()) return {};
    std::string_view text = v.text_unchecked();
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return Value(result);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps std::tolower defined for chars with the high bit
               // set.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

Cell to_boolean(const Value& v) {
    if (v.is_bool()) return v;
    if (!v.is_string()) return {};
    // "TRUE" and "True" both give true. Any other text gives an absent Cell.
    if (equals_ignoring_case(v.text_unchecked(), "true")) return Value(true);
    if (equals_ignoring_case(v.text_unchecked(), "false")) return Value(false);
    return {};
}

}  // namespace

Cell apply_scalar_function(FunctionKind function, std::span<const Cell> args) {
    if (function == FunctionKind::Coalesce) {
        for (const auto& arg : args) {
            // Coalesce skips both absent and null arguments and returns the first present one. If
            // there is none, it returns a default Value.
            if (arg && !arg->is_null()) return arg;
        }
        return Value();
    }
    if (args.size() != 1) return {};
    const Cell& arg = args[0];
    // Exists is checked before the absence test, so an absent argument yields false rather than
    // nothing.
    if (function == FunctionKind::Exists) return Value(arg.has_value() && !arg->is_null());
    if (!arg) return {};
    switch (function) {
        case FunctionKind::Length:
        case FunctionKind::Size: return length_of(*arg);
        case FunctionKind::ToString: return Value(arg->debug_text());
        case FunctionKind::ToInteger: return to_integer(*arg);
        case FunctionKind::ToFloat: return to_float(*arg);
        case FunctionKind::ToBoolean: return to_boolean(*arg);
        // Function kinds not listed here give an absent Cell.
        default: return {};
    }
}

}  // namespace korvane::exec
