/*
 * Implements the comparisons declared in the header on a few private helpers. three_way turns any
 * `<` into -1/0/1, compare_numbers orders an integer against a float exactly, kind_rank places
 * each kind in ORDER BY's sequence, and same_category decides when two values are comparable.
 * equals and compare recurse into lists (equals also into maps) and let a null or incomparable
 * element make the answer unknown. order always answers and falls back to compare for scalar
 * kinds. equivalent reuses equals once null and NaN match themselves, and hash_value follows
 * equivalent.
 */
#include "common/value_semantics.h"

#include <cmath>
#include <functional>

#include "common/temporal/temporal_order.h"

namespace korvane {

namespace {

template <typename T>
int three_way(const T& a, const T& b) {
    // Uses only `<`, so any type with that operator works; for doubles a NaN operand yields 0,
    // which is why callers screen NaN first.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Only a Float64 can be NaN; every other kind reports false.
bool is_nan(const Value& v) { return v.is_float() && std::isnan(v.float_unchecked()); }

// Integer against float without losing precision for large integers.
int compare_numbers(const Value& a, const Value& b) {
    if (a.is_int() && b.is_int()) return three_way(a.int_unchecked(), b.int_unchecked());
    if (a.is_float() && b.is_float()) return three_way(a.float_unchecked(), b.float_unchecked());
    // Mixed case: i is the integer and d the float, whichever side each came from; the result is
    // worked out as integer against float and negated at the end when the float was on the left.
    const bool int_left = a.is_int();
    const int64_t i = int_left ? a.int_unchecked() : b.int_unchecked();
    const double d = int_left ? b.float_unchecked() : a.float_unchecked();
    int result;
    // 9.2233720368547758e18 is 2^63, just past the largest int64, so a float at or above it
    // exceeds every integer and one below -2^63 is under every integer; this also keeps the cast
    // below in range.
    if (d >= 9.2233720368547758e18) {
        result = -1;
    } else if (d < -9.2233720368547758e18) {
        result = 1;
    } else {
        const auto whole = static_cast<int64_t>(std::trunc(d));
        // Whole parts decide first, then the fraction: 3 against 3.5 gives whole 3 and fraction
        // 0.5, so three_way(0.0, 0.5) = -1 and 3 < 3.5; -3 against -3.5 gives fraction -0.5 and
        // result 1.
        result = i != whole ? three_way(i, whole) : three_way(0.0, d - std::trunc(d));
    }
    return int_left ? result : -result;
}

// Ordinary numbers rank just below it (10) and null just above (12), so NaN sorts after every
// number and before null.
constexpr int kNanRank = 11;

// The ORDER BY rank of a kind, ascending.
int kind_rank(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Map: return 0;
        case Value::Kind::Node: return 1;
        case Value::Kind::Edge: return 2;
        case Value::Kind::List: return 3;
        case Value::Kind::Path: return 4;
        case Value::Kind::Temporal: return 5;
        case Value::Kind::Timestamp: return 6;
        case Value::Kind::String: return 7;
        case Value::Kind::Bytes: return 8;
        case Value::Kind::Bool: return 9;
        case Value::Kind::Int64:
        // Ints and floats share one rank so they interleave by value; only NaN gets a rank of its
        // own.
        case Value::Kind::Float64: return is_nan(v) ? kNanRank : kNanRank - 1;
        case Value::Kind::Null: return kNanRank + 1;
    }
    // Reached only for a kind value outside the enumerators, which then sorts with null.
    return kNanRank + 1;
}

bool same_category(const Value& a, const Value& b) {
    // Int64 and Float64 count as one category, so 1 and 1.0 reach the numeric branch together.
    return a.kind() == b.kind() || (a.is_number() && b.is_number());
}

}  // namespace

std::optional<bool> equals(const Value& a, const Value& b) {
    // Null on either side makes the result unknown before kinds are even compared.
    if (a.is_null() || b.is_null()) return std::nullopt;
    if (!same_category(a, b)) return false;
    switch (a.kind()) {
        case Value::Kind::Int64:
        case Value::Kind::Float64:
            // Screened here because compare_numbers gives NaN no meaningful answer.
            if (is_nan(a) || is_nan(b)) return false;
            return compare_numbers(a, b) == 0;
        case Value::Kind::Bool: return a.bool_unchecked() == b.bool_unchecked();
        case Value::Kind::String: return a.text_unchecked() == b.text_unchecked();
        case Value::Kind::Bytes: return *a.as_bytes() == *b.as_bytes();
        case Value::Kind::Timestamp:
        case Value::Kind::Node:
        case Value::Kind::Edge: return a.int_unchecked() == b.int_unchecked();
        case Value::Kind::Temporal: return temporal_equal(a.temporal_unchecked(), b.temporal_unchecked());
        case Value::Kind::Path: return a.path_unchecked() == b.path_unchecked();
        case Value::Kind::List: {
            const auto& x = a.list_unchecked();
            const auto& y = b.list_unchecked();
            if (x.size() != y.size()) return false;
            // A definite false element settles the result at once; an unknown one matters only
            // when no element is false. Example: [1, null] = [2, null] is false, while [1, null] =
            // [1, null] is null.
            bool unknown = false;
            for (size_t i = 0; i < x.size(); ++i) {
                auto same = equals(x[i], y[i]);
                if (same && !*same) return false;
                unknown = unknown || !same;
            }
            if (unknown) return std::nullopt;
            return true;
        }
        case Value::Kind::Map: {
            const auto& x = a.map_unchecked();
            const auto& y = b.map_unchecked();
            if (x.size() != y.size()) return false;
            bool unknown = false;
            for (size_t i = 0; i < x.size(); ++i) {
                // Entries are matched by position, so keys must line up in the same order; a key
                // mismatch is false even after an unknown value.
                if (!(x[i].first == y[i].first)) return false;
                auto same = equals(x[i].second, y[i].second);
                if (same && !*same) return false;
                unknown = unknown || !same;
            }
            if (unknown) return std::nullopt;
            return true;
        }
        case Value::Kind::Null: break;
    }
    // Only the Null kind gets here, and the first check already excluded it.
    return std::nullopt;
}

std::optional<int> compare(const Value& a, const Value& b) {
    // Unlike equals, values of different categories give no answer rather than false.
    if (a.is_null() || b.is_null() || !same_category(a, b)) return std::nullopt;
    switch (a.kind()) {
        case Value::Kind::Int64:
        case Value::Kind::Float64:
            if (is_nan(a) || is_nan(b)) return std::nullopt;
            return compare_numbers(a, b);
        case Value::Kind::Bool: return three_way(a.bool_unchecked(), b.bool_unchecked());
        case Value::Kind::String: return three_way(a.text_unchecked(), b.text_unchecked());
        case Value::Kind::Bytes: return three_way(*a.as_bytes(), *b.as_bytes());
        case Value::Kind::Timestamp: return three_way(a.int_unchecked(), b.int_unchecked());
        case Value::Kind::Temporal:
            return compare_temporal(a.temporal_unchecked(), b.temporal_unchecked());
        case Value::Kind::List: {
            const auto& x = a.list_unchecked();
            const auto& y = b.list_unchecked();
            // Lexicographic: the first unequal element decides, an incomparable one makes the
            // whole answer unknown, and a prefix is smaller, e.g. [1, 2] < [1, 2, 0].
            for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
                auto c = compare(x[i], y[i]);
                if (!c) return std::nullopt;
                if (*c != 0) return c;
            }
            return three_way(x.size(), y.size());
        }
        // Maps, nodes, edges and paths have no `<` order.
        default: return std::nullopt;
    }
}

bool comparison_is_false(const Value& a, const Value& b) {
    // Both must be numbers, so a NaN against a string stays null through compare.
    return a.is_number() && b.is_number() && (is_nan(a) || is_nan(b));
}

int order(const Value& a, const Value& b) {
    const int ra = kind_rank(a);
    const int rb = kind_rank(b);
    // Different ranks decide alone; past here both share a rank, so they are one kind except that
    // an Int64 may meet a Float64.
    if (ra != rb) return three_way(ra, rb);
    switch (a.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Int64:
        // Two NaNs both rank 11 and tie.
        case Value::Kind::Float64: return ra == kNanRank ? 0 : compare_numbers(a, b);
        case Value::Kind::List:
        case Value::Kind::Path: {
            // Lists and paths rank apart, so both sides are the same one of the two.
            const auto& x = a.is_path() ? a.path_unchecked() : a.list_unchecked();
            const auto& y = b.is_path() ? b.path_unchecked() : b.list_unchecked();
            for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
                if (int c = order(x[i], y[i]); c != 0) return c;
            }
            return three_way(x.size(), y.size());
        }
        case Value::Kind::Map: {
            const auto& x = a.map_unchecked();
            const auto& y = b.map_unchecked();
            for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
                // Entries compare key name first, then value, position by position; when one map
                // runs out, the shorter sorts first.
                if (int c = three_way(x[i].first.name(), y[i].first.name()); c != 0) return c;
                if (int c = order(x[i].second, y[i].second); c != 0) return c;
            }
            return three_way(x.size(), y.size());
        }
        case Value::Kind::Temporal: return order_temporal(a.temporal_unchecked(), b.temporal_unchecked());
        case Value::Kind::Node:
        case Value::Kind::Edge: return three_way(a.entity_id_unchecked(), b.entity_id_unchecked());
        // Bool, String, Bytes and Timestamp arrive with matching kinds, for which compare answers;
        // value_or(0) keeps the order total regardless.
        default: return compare(a, b).value_or(0);
    }
}

bool equivalent(const Value& a, const Value& b) {
    // Null matches only null, at any depth, because lists and maps recurse into equivalent rather
    // than equals.
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    // A NaN matches only another NaN, never a non-number.
    if (is_nan(a) || is_nan(b)) return is_nan(a) && is_nan(b);
    if (a.is_list() && b.is_list()) {
        const auto& x = a.list_unchecked();
        const auto& y = b.list_unchecked();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!equivalent(x[i], y[i])) return false;
        }
        return true;
    }
    if (a.is_map() && b.is_map()) {
        const auto& x = a.map_unchecked();
        const auto& y = b.map_unchecked();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!(x[i].first == y[i].first) || !equivalent(x[i].second, y[i].second)) return false;
        }
        return true;
    }
    // Every other pair: an unknown answer from equals counts as not equivalent.
    return equals(a, b).value_or(false);
}

size_t hash_value(const Value& v) {
    // Multiplies the running hash of sequences and, XORed in at different shifts, keeps Bytes,
    // Timestamp, Node and Edge apart from a String or Int64 with the same content.
    constexpr size_t kMix = 0x9E3779B97F4A7C15ull;
    switch (v.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Bool: return v.bool_unchecked() ? 1 : 2;
        case Value::Kind::Int64: return std::hash<int64_t>{}(v.int_unchecked());
        case Value::Kind::Float64: {
            double d = v.float_unchecked();
            // All NaNs share one hash because equivalent treats them as one value.
            if (std::isnan(d)) return 3;
            // An integral float hashes as the integer it equals.
            if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                // The bound keeps the cast inside int64's range, and the integral test makes 1.0
                // hash like 1, as equivalent requires.
                return std::hash<int64_t>{}(static_cast<int64_t>(d));
            }
            return std::hash<double>{}(d);
        }
        case Value::Kind::String: return std::hash<std::string_view>{}(v.text_unchecked());
        case Value::Kind::Bytes: return std::hash<std::string_view>{}(*v.as_bytes()) ^ kMix;
        case Value::Kind::Timestamp: return std::hash<int64_t>{}(v.int_unchecked()) ^ (kMix >> 1);
        case Value::Kind::Temporal: return hash_temporal(v.temporal_unchecked());
        case Value::Kind::Node: return std::hash<int64_t>{}(v.int_unchecked()) ^ (kMix >> 2);
        case Value::Kind::Edge: return std::hash<int64_t>{}(v.int_unchecked()) ^ (kMix >> 3);
        case Value::Kind::Path: {
            size_t h = 11;
            // Different seeds (11 for paths, 5 for lists) separate a path from a list of the same
            // items; items are folded in order, so order changes the hash.
            for (const auto& item : v.path_unchecked()) h = h * kMix + hash_value(item);
            return h;
        }
        case Value::Kind::List: {
            size_t h = 5;
            for (const auto& item : v.list_unchecked()) h = h * kMix + hash_value(item);
            return h;
        }
        case Value::Kind::Map: {
            size_t h = 7;
            for (const auto& [key, item] : v.map_unchecked()) {
                // Both the key name and the value feed each step, in entry order.
                h = h * kMix + std::hash<std::string_view>{}(key.name()) + hash_value(item);
            }
            return h;
        }
    }
    // Only for a kind value outside the enumerators.
    return 0;
}

}  // namespace korvane
