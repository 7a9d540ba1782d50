/*
 * Enumerates variable-length walks from a node column of each input row by depth-first search with
 * an explicit stack. `frames_` holds the candidate steps of each level and the index of the next
 * step to try, `nodes_`/`edges_` hold the current walk, and `used_` holds the edge values already
 * on it. `next_walk` yields each walk whose length lies within the shape's bounds, and `next`
 * emits one row per walk, moving to the next input row when a row's walks run out.
 */
#include "exec/var_expand_operator.h"

#include "common/value_semantics.h"

namespace korvane::exec {

bool WalkShape::accepts(const ReadView& view, EdgeId edge) const {
    for (const auto& [key, expected] : properties) {
        const Value* actual = view.edge_property(edge, key);
        // Every listed property must be present and known to be equal; a missing property or a
        // null comparison rejects the edge.
        if (!actual || !equals(*actual, expected).value_or(false)) return false;
    }
    return true;
}

// Nodes and edges alternate, starting and ending with a node: nodes [a,b] and edges [e] give
// [a,e,b].
Value walk_path_value(const std::vector<NodeId>& nodes, const std::vector<EdgeId>& edges) {
    std::vector<int64_t> alternating;
    alternating.reserve(nodes.size() + edges.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) alternating.push_back(static_cast<int64_t>(edges[i - 1].value));
        alternating.push_back(static_cast<int64_t>(nodes[i].value));
    }
    return Value::path(std::move(alternating));
}

Value walk_edge_list(const std::vector<EdgeId>& edges) {
    ValueList items;
    items.reserve(edges.size());
    for (EdgeId edge : edges) items.push_back(Value::edge(edge.value));
    return Value::list(std::move(items));
}

Result<bool> VarExpandOperator::advance_row() {
    auto more = rows_.advance_to_node(source_column_);
    if (!more || !*more) {
        // `exhausted_` is set only when the input ended; an error leaves it false.
        exhausted_ = more.has_value();
        return more;
    }
    nodes_.assign(1, rows_.node(source_column_));
    edges_.clear();
    frames_.clear();
    used_.clear();
    descend_ = true;
    // With a lower bound of 0, the start node alone is the first walk.
    emit_start_ = shape_.lower == 0;
    return true;
}

bool VarExpandOperator::next_walk() {
    if (emit_start_) {
        emit_start_ = false;
        return true;
    }
    while (true) {
        if (descend_) {
            descend_ = false;
            const auto depth = static_cast<int64_t>(edges_.size());
            // At the upper bound no frame is pushed, so the walk backtracks instead of growing:
            // with an upper bound of 2, a walk of length 2 gets no frame.
            if (!shape_.upper || depth < *shape_.upper) {
                Frame frame;
                shape_.for_each_step(context_.view, nodes_.back(), [&](EdgeId e, NodeId n) {
                    frame.steps.emplace_back(e, n);
                });
                frames_.push_back(std::move(frame));
            }
        }
        // Step back to the deepest node that still has steps to try.
        while (edges_.size() >= frames_.size() && !edges_.empty()) {
            used_.erase(edges_.back().value);
            edges_.pop_back();
            nodes_.pop_back();
        }
        if (frames_.empty()) return false;
        Frame& frame = frames_.back();
        if (frame.next == frame.steps.size()) {
            frames_.pop_back();
            continue;
        }
        const auto [edge, neighbour] = frame.steps[frame.next++];
        // An edge already on the walk is skipped, so no edge repeats within a walk; nodes may
        // repeat.
        if (!used_.insert(edge.value).second) continue;
        edges_.push_back(edge);
        nodes_.push_back(neighbour);
        descend_ = true;
        // A walk shorter than the lower bound keeps descending without being returned.
        if (static_cast<int64_t>(edges_.size()) >= shape_.lower) return true;
    }
}

void VarExpandOperator::emit(DataChunk& chunk) {
    // Output columns are the input columns, then the optional edge list, then the optional path,
    // and last the end node.
    const size_t extra = 1 + (emit_edges_ ? 1 : 0) + (emit_path_ ? 1 : 0);
    const size_t input_columns = output_types_.size() - extra;
    const size_t row = rows_.row();
    for (size_t c = 0; c < input_columns; ++c) chunk.column(c).push_from(rows_.chunk().column(c), row);
    size_t c = input_columns;
    if (emit_edges_) chunk.column(c++).push_value(walk_edge_list(edges_));
    if (emit_path_) chunk.column(c++).push_value(walk_path_value(nodes_, edges_));
    chunk.column(c).push_raw(nodes_.back().value);
}

Result<bool> VarExpandOperator::next(DataChunk& chunk) {
    // Once the input has ended, every later call returns false at once.
    if (exhausted_) return false;
    chunk.reset(output_types_);
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        if (!have_row_) {
            auto more = advance_row();
            if (!more) return fail(more.error());
            if (!*more) break;
            have_row_ = true;
        }
        if (!next_walk()) {
            have_row_ = false;
            continue;
        }
        emit(chunk);
        ++produced;
    }
    chunk.set_count(produced);
    // The loop stops short of capacity only after the input ended, so an empty chunk means the
    // end.
    return produced > 0;
}

void VarExpandOperator::reset() {
    input_->reset();
    rows_.clear();
    have_row_ = false;
    exhausted_ = false;
    nodes_.clear();
    edges_.clear();
    frames_.clear();
    used_.clear();
}

}  // namespace korvane::exec
