/*
 * Drains the input on the first call, summing for each non-null source node the edges the matcher
 * accepts. held_edges subtracts the edges that the same row already binds in `distinct_from`
 * columns. The sum is then emitted as one Int64 row, and later calls return false until reset.
 * held_edges reads the currently loaded input chunk, so it must run before the next input call
 * replaces it.
 */
#include "exec/count_expand_operator.h"

namespace korvane::exec {

Result<bool> CountExpandOperator::next(DataChunk& chunk) {
    if (done_) return false;
    int64_t count = 0;
    while (true) {
        auto more = input_->next(input_chunk_);
        // An input error is returned as is.
        if (!more) return more;
        if (!*more) break;
        if (source_column_ >= input_chunk_.column_count()) {
            return fail(column_not_found("Column " + std::to_string(source_column_) + " not found"));
        }
        const ValueVector& source = input_chunk_.column(source_column_);
        if (source.kind() != VectorKind::NodeId) {
            return fail(execution_error("Expected node ID in source column"));
        }
        const ReadView& view = context_.view;
        for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
            const size_t row = input_chunk_.row(i);
            if (source.is_null(row)) continue;
            const NodeId node{source.raw(row)};
            // A degree over both directions counts a self-loop twice.
            if (matcher_.any_type && matcher_.direction != Direction::Both) {
                count += static_cast<int64_t>(view.degree(node, matcher_.direction));
            } else {
                matcher_.for_each(view, node, [&count](EdgeId, NodeId) { ++count; });
            }
            // Example: a node with 3 matching edges, one of which the row already holds in a
            // distinct_from column, adds 2.
            if (!distinct_from_.empty()) count -= held_edges(node, row);
        }
    }
    done_ = true;
    chunk.reset({LogicalType::Kind::Int64}, 1);
    chunk.column(0).push_raw(static_cast<uint64_t>(count));
    chunk.set_count(1);
    return true;
}

int64_t CountExpandOperator::held_edges(NodeId node, size_t row) const {
    int64_t held = 0;
    for (size_t column : distinct_from_) {
        const ValueVector& earlier = input_chunk_.column(column);
        if (earlier.is_null(row)) continue;
        // An edge id the view does not resolve is not subtracted.
        const EdgeSlot* slot = context_.view.edge(EdgeId{earlier.raw(row)});
        if (!slot) continue;
        // A held edge counts at most once per column, even a self-loop that both leaves and enters
        // the node.
        const bool leaves = slot->src == node, enters = slot->dst == node;
        const bool follows = matcher_.direction == Direction::Outgoing   ? leaves
                             : matcher_.direction == Direction::Incoming ? enters
                                                                         : leaves || enters;
        const bool typed = matcher_.any_type || std::find(matcher_.types.begin(),
                                                          matcher_.types.end(),
                                                          slot->type_id) != matcher_.types.end();
        if (follows && typed) ++held;
    }
    return held;
}

}  // namespace korvane::exec
