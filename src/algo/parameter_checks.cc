/*
 * Implements the parameter checks as predicates returning a value: each passes with an empty
 * expected or fails with a message naming the parameter and the offending value, formatted by
 * text_of.
 */
#include "algo/parameter_checks.h"

#include <cmath>
#include <charconv>

namespace korvane::algo {

namespace {
std::unexpected<ParameterError> fail(std::string message) {
    return std::unexpected(ParameterError{std::move(message)});
}
// Shortest text that reads back as the same double (5 for 5.0, -1e+41, nan).
std::string text_of(double value) {
    char buffer[32];
    // 32 characters hold the shortest round-trip form of any double.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}
}  // namespace

ParameterCheck check_unit_interval(std::string_view name, double value) {
    // Written as a range test so that NaN, for which both comparisons are false, fails.
    if (value >= 0.0 && value <= 1.0) return {};
    return fail(std::string(name) + " must be between 0 and 1, got " + text_of(value));
}

ParameterCheck check_non_negative(std::string_view name, double value) {
    if (value >= 0.0) return {};
    return fail(std::string(name) + " must be a non-negative number, got " + text_of(value));
}

ParameterCheck check_non_negative(std::string_view name, int64_t value) {
    if (value >= 0) return {};
    return fail(std::string(name) + " must not be negative, got " + std::to_string(value));
}

ParameterCheck check_non_negative_weights(std::string_view name, std::span<const double> weights) {
    for (double w : weights) {
        // !(w >= 0.0) rejects NaN as well as negative weights.
        if (!(w >= 0.0)) {
            return fail(std::string(name) +
                        ": this algorithm needs non-negative edge weights, found " + text_of(w));
        }
    }
    return {};
}

ParameterCheck check_non_negative_weights(const GraphSource& source, std::string_view name,
                                          PropertyName weight) {
    // With no weight property every edge weighs 1.0, so the check passes without taking a
    // snapshot.
    if (!weight) return {};
    auto snapshot = GraphSnapshot::of(source);
    return check_non_negative_weights(name, gather_weights(source, *snapshot, weight));
}

}  // namespace korvane::algo
