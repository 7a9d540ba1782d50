// Mathematical functions: integers stay integers where the function allows (abs, sign),
// everything else computes in floating point.
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "common/functions/function_library.h"

namespace korvane::functions {

namespace {

// f applied to the number argument; null for null; a type error for anything else.
template <typename F>
Result<Value> on_number(std::string_view function, Args args, F f) {
    // Integers are widened to double, so every function built on this helper returns a float; for
    // example, ceil(2) gives 2.0.
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (!v.is_number()) return argument_error(function, v);
    return Value(f(v.is_int() ? static_cast<double>(v.int_unchecked()) : v.float_unchecked()));
}

}  // namespace

Result<Value> abs(Args args) {
    const Value& v = args[0];
    if (v.is_int()) {
        // The lowest int64 has no positive counterpart, so its absolute value is an error; every
        // other integer stays an integer.
        if (v.int_unchecked() == std::numeric_limits<int64_t>::min()) {
            return fail(Error::invalid_value("Integer overflow"));
        }
        return Value(std::abs(v.int_unchecked()));
    }
    // Floats, null and non-numbers all go through on_number, and fabs keeps the float kind.
    return on_number("abs", args, [](double d) { return std::fabs(d); });
}

Result<Value> ceil(Args args) { return on_number("ceil", args, [](double d) { return std::ceil(d); }); }
Result<Value> floor(Args args) {
    return on_number("floor", args, [](double d) { return std::floor(d); });
}
Result<Value> round(Args args) {
    // Half rounds up, towards positive infinity.
    return on_number("round", args, [](double d) { return std::floor(d + 0.5); });
}

Result<Value> sign(Args args) {
    const Value& v = args[0];
    // Both kinds give an integer -1, 0 or 1. A NaN float gives 0 because both comparisons are
    // false.
    if (v.is_int()) return Value(int64_t{(v.int_unchecked() > 0) - (v.int_unchecked() < 0)});
    if (v.is_float()) {
        double d = v.float_unchecked();
        return Value(int64_t{(d > 0) - (d < 0)});
    }
    if (v.is_null()) return Value();
    return argument_error("sign", v);
}

Result<Value> sqrt(Args args) { return on_number("sqrt", args, [](double d) { return std::sqrt(d); }); }
Result<Value> exp(Args args) { return on_number("exp", args, [](double d) { return std::exp(d); }); }
// std::log of a negative number gives NaN and of 0 gives negative infinity, and neither is an
// error here; sqrt of a negative number likewise gives NaN.
Result<Value> log(Args args) { return on_number("log", args, [](double d) { return std::log(d); }); }
Result<Value> log10(Args args) {
    return on_number("log10", args, [](double d) { return std::log10(d); });
}
Result<Value> e(Args) { return Value(std::numbers::e); }
Result<Value> pi(Args) { return Value(std::numbers::pi); }

Result<Value> rand(Args) {
    // Each thread has its own generator, seeded once from std::random_device on first use, so no
    // generator state is shared between threads. The values lie in [0, 1).
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    return Value(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

Result<Value> sin(Args args) { return on_number("sin", args, [](double d) { return std::sin(d); }); }
Result<Value> cos(Args args) { return on_number("cos", args, [](double d) { return std::cos(d); }); }
Result<Value> tan(Args args) { return on_number("tan", args, [](double d) { return std::tan(d); }); }
Result<Value> asin(Args args) { return on_number("asin", args, [](double d) { return std::asin(d); }); }
Result<Value> acos(Args args) { return on_number("acos", args, [](double d) { return std::acos(d); }); }
Result<Value> atan(Args args) { return on_number("atan", args, [](double d) { return std::atan(d); }); }

Result<Value> atan2(Args args) {
    // Arguments are checked in order, so atan2(null, "x") gives null while atan2("x", null) is a
    // type error.
    for (const auto& arg : args) {
        if (arg.is_null()) return Value();
        if (!arg.is_number()) return argument_error("atan2", arg);
    }
    auto number = [](const Value& v) {
        return v.is_int() ? static_cast<double>(v.int_unchecked()) : v.float_unchecked();
    };
    // The first argument is y and the second is x, as for std::atan2, so atan2(1, 0) gives pi/2.
    return Value(std::atan2(number(args[0]), number(args[1])));
}

Result<Value> degrees(Args args) {
    return on_number("degrees", args, [](double d) { return d * 180.0 / std::numbers::pi; });
}
Result<Value> radians(Args args) {
    return on_number("radians", args, [](double d) { return d * std::numbers::pi / 180.0; });
}

Result<Value> timestamp(Args) {
    // The result is milliseconds since the Unix epoch by the system clock, so it follows any
    // adjustment of that clock.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Value(static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

}  // namespace korvane::functions
