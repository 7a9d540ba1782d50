/*
 * Estimates row counts bottom-up over a logical plan. estimate_subtree estimates every input first
 * and hands the results, in order, to estimate_rows. estimate_rows chooses a formula per operator
 * kind from store counts and fixed selectivities. label_cardinality counts the set bits of a
 * label's member bitmap, and writes_anything reports whether a subtree contains a write operator.
 */
#include "exec/planner/cardinality.h"

#include <algorithm>
#include <bit>

#include "storage/lpg_store.h"
#include "storage/node_bitmap.h"

namespace korvane::exec {

using namespace plan;

namespace {

// Fixed selectivities where no statistic says better.
constexpr double kEqualitySelectivity = 0.1;
constexpr double kRangeSelectivity = 0.3;
constexpr double kOtherSelectivity = 0.5;

bool is_id_call(const LogicalExpression& e) {
    return e.kind == ExpressionKind::Function && e.function == FunctionKind::Id;
}

double selectivity(const LogicalExpression& e, double input) {
    // Predicates that are not two-operand binaries, such as NOT or a bare function call, get 0.5.
    if (e.kind != ExpressionKind::Binary || e.children.size() != 2) return kOtherSelectivity;
    const auto& left = e.children[0];
    const auto& right = e.children[1];
    // The chance of keeping one particular row; the max keeps it finite, so an input of 0 or 0.5
    // gives 1.0.
    const double one_row = 1.0 / std::max(input, 1.0);
    switch (e.binary_op) {
        // And multiplies as if the sides were independent. Or adds and caps at 1, so 0.1 OR 0.3
        // gives 0.4.
        case BinaryOp::And: return selectivity(left, input) * selectivity(right, input);
        case BinaryOp::Or:
            return std::min(1.0, selectivity(left, input) + selectivity(right, input));
        case BinaryOp::Eq:
            // An id() equality keeps a single row: with an input of 200 the selectivity is 1/200,
            // giving an estimate of 1 row.
            return is_id_call(left) || is_id_call(right) ? one_row : kEqualitySelectivity;
        case BinaryOp::In:
            if (is_id_call(left) && right.kind == ExpressionKind::Literal && right.literal.is_list()) {
                // id() IN a literal list keeps one row per item: 3 items over 100 rows gives 0.03,
                // capped at 1 when the list is longer than the input.
                return std::min(1.0, right.literal.list_unchecked().size() * one_row);
            }
            return kEqualitySelectivity;
        case BinaryOp::Lt:
        case BinaryOp::Le:
        case BinaryOp::Gt:
        case BinaryOp::Ge: return kRangeSelectivity;
        case BinaryOp::StartsWith: return kEqualitySelectivity;
        default: return kOtherSelectivity;
    }
}

double edges_per_node(const ExpandOp& expand, const LpgStore& store) {
    // The node count is floored at 1 so an empty store does not divide by zero.
    const double nodes = std::max<double>(1, store.node_count());
    double edges = static_cast<double>(store.edge_count());
    const size_t types = store.edge_type_count();
    if (!expand.edge_types.empty() && types > 0) {
        // Restricting to k of t edge types scales the edges by k/t as if types were evenly spread:
        // 1000 edges with 2 of 4 types gives 500.
        edges *= std::min(1.0, static_cast<double>(expand.edge_types.size()) / types);
    }
    const double per_direction = edges / nodes;
    // Both counts each edge from either end: 500 edges over 100 nodes give 5 one way and 10 for
    // Both.
    return expand.direction == ExpandDirection::Both ? 2 * per_direction : per_direction;
}

std::optional<double> literal_count(const LogicalExpression& e) {
    if (e.kind == ExpressionKind::Literal && e.literal.is_int()) {
        // Negative literal counts clamp to 0. A non-literal count yields nothing, so Limit and
        // Skip keep the input estimate.
        return static_cast<double>(std::max<int64_t>(0, e.literal.int_unchecked()));
    }
    return std::nullopt;
}

}  // namespace

double label_cardinality(const LpgStore& store, const std::optional<std::string>& label) {
    if (!label) return static_cast<double>(store.node_count());
    auto id = store.find_label(*label);
    // A label the store does not know, or one without a member bitmap, is estimated at 0.
    if (!id) return 0;
    const NodeBitmap* members = store.label_members(*id);
    if (!members) return 0;
    uint64_t count = 0;
    for (size_t i = 0; i < members->word_count(); ++i) count += std::popcount(members->word(i));
    return static_cast<double>(count);
}

double estimate_rows(const LogicalOperator& op, const std::vector<double>& inputs,
                     const LpgStore& store) {
    // Operators without inputs are treated as having an input of 1.
    const double input = inputs.empty() ? 1.0 : inputs[0];
    switch (op.kind()) {
        case OperatorKind::Empty:
        case OperatorKind::Argument: return 1;
        case OperatorKind::NodeScan: return label_cardinality(store, op.as<NodeScanOp>().label);
        case OperatorKind::Expand: return input * edges_per_node(op.as<ExpandOp>(), store);
        case OperatorKind::Filter: return input * selectivity(op.as<FilterOp>().predicate, input);
        case OperatorKind::Join: {
            const double right = inputs.size() > 1 ? inputs[1] : 1.0;
            if (op.as<JoinOp>().type == JoinType::Cross) return input * right;
            // Joins other than Cross assume the larger side. Left never goes below the left
            // input's rows.
            const double joined = std::max(input, right);
            return op.as<JoinOp>().type == JoinType::Left ? std::max(input, joined) : joined;
        }
        case OperatorKind::Aggregate:
            // No grouping keys means one output row. With keys, each input row is assumed to be
            // its own group.
            return op.as<AggregateOp>().group_by.empty() ? 1.0 : input;
        case OperatorKind::Limit:
            if (auto count = literal_count(op.as<LimitOp>().count)) return std::min(input, *count);
            return input;
        case OperatorKind::Skip:
            if (auto count = literal_count(op.as<SkipOp>().count)) {
                // Skipping past every row gives 0: an input of 10 with SKIP 15 gives 0.
                return std::max(0.0, input - *count);
            }
            return input;
        case OperatorKind::Union: return input + (inputs.size() > 1 ? inputs[1] : 0.0);
        // Merge is estimated at no fewer than one row, since an unmatched pattern is created.
        case OperatorKind::Merge: return std::max(1.0, input);
        default: return input;
    }
}

double estimate_subtree(const LogicalOperator& op, const LpgStore& store) {
    std::vector<double> inputs;
    for (const auto& input : op.inputs) inputs.push_back(estimate_subtree(input, store));
    return estimate_rows(op, inputs, store);
}

// A write operator anywhere below marks the whole subtree, found by recursing through the inputs.
bool writes_anything(const LogicalOperator& op) {
    switch (op.kind()) {
        case OperatorKind::Create:
        case OperatorKind::DeleteNode:
        case OperatorKind::Set:
        case OperatorKind::Delete:
        case OperatorKind::Merge:
        case OperatorKind::Foreach: return true;
        default: break;
    }
    for (const auto& input : op.inputs) {
        if (writes_anything(input)) return true;
    }
    return false;
}

}  // namespace korvane::exec
