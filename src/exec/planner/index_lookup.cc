/*
 * Turns a comparison between one variable's property and literals into an index look-up, and runs
 * it. lookup_of recognises Eq, In, StartsWith and one-sided ranges and records what to search.
 * index_candidates wraps the look-up in a source that collects ids from the committed index plus
 * every entity of the transaction overlay. Because overlay entities are added without regard to
 * their values, lookup_admits and admits_test recheck a candidate's value. committed_candidates
 * estimates the committed hits for the planner.
 */
#include "exec/planner/index_lookup.h"

#include <algorithm>
#include <cmath>

#include "storage/read_view.h"
#include "storage/tx_overlay.h"

namespace korvane::exec {

using namespace plan;

namespace {

// Swapping operands turns 5 < n.x into n.x > 5, so the operator is mirrored; any other operator is
// returned unchanged.
BinaryOp mirrored(BinaryOp op) {
    switch (op) {
        case BinaryOp::Lt: return BinaryOp::Gt;
        case BinaryOp::Le: return BinaryOp::Ge;
        case BinaryOp::Gt: return BinaryOp::Lt;
        case BinaryOp::Ge: return BinaryOp::Le;
        default: return op;
    }
}

// The index holds booleans, numbers and strings only: a value of another kind (a timestamp, a
// date, a list ...) is found by a scan. Null and NaN equal nothing, so the index serves them.
bool index_serves(const Value& v) {
    // Null and any float are accepted without encoding; every other value must be encodable.
    return v.is_null() || v.is_float() || PropertyIndex::encode(v).has_value();
}

}  // namespace

bool is_property_of(const LogicalExpression& e, VariableId variable) {
    return e.kind == ExpressionKind::Property && e.variable.id == variable;
}

std::optional<std::vector<Value>> list_items(const LogicalExpression& list) {
    if (list.kind == ExpressionKind::Literal) {
        // A null list counts as having no items, so IN null looks nothing up.
        if (list.literal.is_null()) return std::vector<Value>{};
        if (!list.literal.is_list()) return std::nullopt;
        return list.literal.list_unchecked();
    }
    if (list.kind != ExpressionKind::List) return std::nullopt;
    std::vector<Value> items;
    for (const auto& item : list.children) {
        // A single item that is not a literal makes the whole list unusable.
        if (item.kind != ExpressionKind::Literal) return std::nullopt;
        items.push_back(item.literal);
    }
    return items;
}

std::optional<IndexLookup> lookup_of(const LogicalExpression& e, VariableId variable) {
    if (e.kind != ExpressionKind::Binary || e.children.size() != 2) return std::nullopt;
    const LogicalExpression* property = &e.children[0];
    const LogicalExpression* constant = &e.children[1];
    BinaryOp op = e.binary_op;
    if (!is_property_of(*property, variable)) {
        // In and StartsWith are not symmetric, so the property must be on the left: 'x' IN n.tags
        // gives no look-up.
        if (op == BinaryOp::In || op == BinaryOp::StartsWith) return std::nullopt;
        std::swap(property, constant);
        op = mirrored(op);
        if (!is_property_of(*property, variable)) return std::nullopt;
    }
    IndexLookup lookup;
    lookup.property = property->property.text;
    // Holds the rendering of the whole predicate, not just of its constant.
    lookup.text = render(e);
    if (op == BinaryOp::In) {
        auto items = list_items(*constant);
        // If any item cannot be served, the whole IN stays a scan.
        if (!items || !std::all_of(items->begin(), items->end(), index_serves)) return std::nullopt;
        lookup.values = std::move(*items);
        return lookup;
    }
    // Other comparisons need a literal on the far side; comparing with another property gives no
    // look-up.
    if (constant->kind != ExpressionKind::Literal) return std::nullopt;
    const Value& value = constant->literal;
    switch (op) {
        case BinaryOp::Eq:
            if (!index_serves(value)) return std::nullopt;
            lookup.values = {value};
            return lookup;
        case BinaryOp::StartsWith:
            // Only a string or null prefix is accepted; a null prefix later collects nothing from
            // the index.
            if (!value.is_string() && !value.is_null()) return std::nullopt;
            lookup.kind = IndexLookup::Kind::StartsWith;
            lookup.values = {value};
            return lookup;
        case BinaryOp::Gt:
        case BinaryOp::Ge:
            // Gt and Ge set the same bound, and Lt and Le do likewise; the look-up keeps no record
            // of strictness.
            lookup.kind = IndexLookup::Kind::Range;
            lookup.low = value;
            return lookup;
        case BinaryOp::Lt:
        case BinaryOp::Le:
            lookup.kind = IndexLookup::Kind::Range;
            lookup.high = value;
            return lookup;
        default: return std::nullopt;
    }
}

void conjuncts(const LogicalExpression& e, std::vector<const LogicalExpression*>& out) {
    // Flattens nested And into its leaves, so a AND (b AND c) yields a, b, c in order. Any other
    // expression, Or included, is one conjunct.
    if (e.kind == ExpressionKind::Binary && e.binary_op == BinaryOp::And) {
        for (const auto& child : e.children) conjuncts(child, out);
        return;
    }
    out.push_back(&e);
}

CandidateSource index_candidates(const CatalogIndex* index, IndexLookup lookup, bool on_edges) {
    // Captures the index pointer and a copy of the look-up, so the index must outlive the returned
    // source.
    return [index, lookup = std::move(lookup), on_edges](const ExecContext& context,
                                                         std::vector<uint64_t>& out) {
        const PropertyIndex& values = index->index;
        switch (lookup.kind) {
            case IndexLookup::Kind::Equal:
                for (const auto& value : lookup.values) values.equal(value, out);
                break;
            case IndexLookup::Kind::StartsWith:
                if (lookup.values[0].is_string()) {
                    values.starts_with(lookup.values[0].text_unchecked(), out);
                }
                break;
            case IndexLookup::Kind::Range:
                // A missing bound is passed as nullptr, meaning that end is open.
                values.range(lookup.low ? &*lookup.low : nullptr,
                             lookup.high ? &*lookup.high : nullptr, out);
                break;
        }
        const TxOverlay* overlay = context.view.overlay();
        // Appends every overlay entity of the searched kind whatever its value, so candidates need
        // the value recheck below.
        if (overlay && on_edges) {
            overlay->for_each_edge_entry(
                [&](EdgeId id, const OverlayEdge&) { out.push_back(id.value); });
        } else if (overlay) {
            overlay->for_each_node_entry(
                [&](NodeId id, const OverlayNode&) { out.push_back(id.value); });
        }
    };
}

namespace {

std::optional<double> number_of(const Value& v) {
    if (v.is_int()) return static_cast<double>(v.int_unchecked());
    // NaN counts as no number here, so it matches nothing numerically.
    if (v.is_float() && !std::isnan(v.float_unchecked())) return v.float_unchecked();
    return std::nullopt;
}

// Integers compare as doubles: rounding keeps the order (never strict), so nothing equal or
// within bounds is turned away.
bool admits_equal(const Value& wanted, const Value& value) {
    // A null or NaN wanted value admits nothing.
    if (wanted.is_null() || (wanted.is_float() && std::isnan(wanted.float_unchecked()))) {
        return false;
    }
    if (wanted.is_number()) {
        auto a = number_of(wanted), b = number_of(value);
        // Numbers compare across int and float, so 2 admits 2.0; a value that is not a number is
        // rejected.
        return b && *a == *b;
    }
    if (wanted.is_string()) return value.is_string() && wanted.text_unchecked() == value.text_unchecked();
    if (wanted.is_bool()) return value.is_bool() && wanted.bool_unchecked() == value.bool_unchecked();
    // Wanted values of other kinds are not judged and admit everything.
    return true;
}

bool admits_range(const Value* low, const Value* high, const Value& value) {
    // The kind of the first present bound decides which comparison applies.
    const Value& bound = low ? *low : *high;
    if (bound.is_number()) {
        auto v = number_of(value);
        auto from = low ? number_of(*low) : std::nullopt;
        auto to = high ? number_of(*high) : std::nullopt;
        if ((low && !from) || (high && !to)) return true;  // NaN or another kind: not judged
        // Both ends are inclusive, so a low bound of 3 admits 3.
        return v && (!from || *v >= *from) && (!to || *v <= *to);
    }
    if (bound.is_string()) {
        // Bounds of mixed kinds are not judged and admit everything.
        if ((low && !low->is_string()) || (high && !high->is_string())) return true;
        if (!value.is_string()) return false;
        const std::string_view v = value.text_unchecked();
        // Strings compare byte-wise through string_view ordering.
        return (!low || v >= low->text_unchecked()) && (!high || v <= high->text_unchecked());
    }
    return true;
}

}  // namespace

bool lookup_admits(const IndexLookup& lookup, const Value& value) {
    switch (lookup.kind) {
        case IndexLookup::Kind::Equal:
            return std::any_of(lookup.values.begin(), lookup.values.end(),
                               [&](const Value& wanted) { return admits_equal(wanted, value); });
        case IndexLookup::Kind::StartsWith:
            // A null prefix is not judged here, so every value passes.
            if (!lookup.values[0].is_string()) return true;
            return value.is_string() &&
                   value.text_unchecked().starts_with(lookup.values[0].text_unchecked());
        case IndexLookup::Kind::Range:
            return admits_range(lookup.low ? &*lookup.low : nullptr,
                                lookup.high ? &*lookup.high : nullptr, value);
    }
    return true;
}

std::function<bool(const Value&)> admits_test(IndexLookup lookup) {
    const auto low = lookup.low ? number_of(*lookup.low) : std::nullopt;
    const auto high = lookup.high ? number_of(*lookup.high) : std::nullopt;
    // Numeric fast path, taken only for a range whose present bounds are all non-NaN numbers. A
    // low bound of 1 with no high bound gives from 1 and to +infinity.
    if (lookup.kind == IndexLookup::Kind::Range && (low || high) &&
        (!lookup.low || low) && (!lookup.high || high)) {
        const double from = low ? *low : -HUGE_VAL;
        const double to = high ? *high : HUGE_VAL;
        return [from, to](const Value& value) {
            double d;
            if (value.is_float()) {
                d = value.float_unchecked();  // NaN fails both comparisons
            } else if (value.is_int()) {
                d = static_cast<double>(value.int_unchecked());
            } else {
                // Values that are not numbers are rejected, as admits_range does for numeric
                // bounds.
                return false;
            }
            return d >= from && d <= to;
        };
    }
    // Otherwise the general check runs, with the look-up moved into the closure.
    return [lookup = std::move(lookup)](const Value& value) { return lookup_admits(lookup, value); };
}

// An equality look-up is estimated by running it (a few binary searches); a range counts a
// fixed share of the entries.
constexpr double kRangeShare = 0.3;

std::optional<double> committed_candidates(const IndexLookup& lookup, const PropertyIndex& index) {
    std::vector<uint64_t> probe;
    switch (lookup.kind) {
        case IndexLookup::Kind::Equal:
            for (const auto& value : lookup.values) index.equal(value, probe);
            // Runs the real equality searches, so an IN over 3 values sums the hits of all three.
            return static_cast<double>(probe.size());
        case IndexLookup::Kind::StartsWith:
            // A prefix has no exact count and takes the fixed share: 1000 entries give 300.
            return kRangeShare * static_cast<double>(index.entry_count());
        case IndexLookup::Kind::Range: {
            // Bounds of no indexable kind cannot be served: those stay scans.
            const Value* low = lookup.low ? &*lookup.low : nullptr;
            const Value* high = lookup.high ? &*lookup.high : nullptr;
            // Fails when the first present bound cannot be encoded, or when a high bound paired
            // with a low one cannot be.
            if (!PropertyIndex::encode(low ? *low : *high) ||
                (low && high && !PropertyIndex::encode(*high))) {
                return std::nullopt;
            }
            return kRangeShare * static_cast<double>(index.entry_count());
        }
    }
    // Reached only if the kind holds a value outside the listed enumerators.
    return std::nullopt;
}

}  // namespace korvane::exec
