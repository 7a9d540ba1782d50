#include "exec/reach_operator.h"

namespace korvane::exec {

bool ReachOperator::exact_for(const WalkShape& shape) {
    return shape.lower <= 1 && shape.matcher.direction != Direction::Both;
}

void ReachOperator::start(NodeId node) {
    start_ = node;
    start_reached_ = shape_.lower == 0;
    reached_.clear();
    reached_index_ = 0;
    if (start_reached_) reached_.push_back(node);
    visited_.clear();
    visited_.insert(node.value);
    frontier_.assign(1, node);
    next_frontier_.clear();
    frontier_index_ = 0;
    depth_ = 0;
    searching_ = true;
}

bool ReachOperator::grow() {
    if (frontier_index_ == frontier_.size()) {
        std::swap(frontier_, next_frontier_);
        next_frontier_.clear();
        frontier_index_ = 0;
        ++depth_;
    }
    if (frontier_.empty() || (shape_.upper && depth_ >= *shape_.upper)) {
        searching_ = false;
        return false;
    }
    const NodeId node = frontier_[frontier_index_++];
    shape_.for_each_step(context_.view, node, [&](EdgeId, NodeId neighbour) {
        if (neighbour == start_) {
            // The walk to `node` never entered the start, so closing it here uses no edge
            // twice.
            if (!start_reached_) reached_.push_back(start_);
            start_reached_ = true;
            return;
        }
        if (!visited_.insert(neighbour.value).second) return;
        reached_.push_back(neighbour);
        next_frontier_.push_back(neighbour);
    });
    return true;
}

Result<bool> ReachOperator::load_next_row() {
    auto more = rows_.advance_to_node(source_column_);
    if (!more || !*more) {
        exhausted_ = more.has_value();
        return more;
    }
    start(rows_.node(source_column_));
    return true;
}

Result<bool> ReachOperator::next(DataChunk& chunk) {
    if (exhausted_) return false;
    chunk.reset(output_types_);
    const size_t input_columns = output_types_.size() - 1;
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        if (reached_index_ == reached_.size()) {
            reached_.clear();
            reached_index_ = 0;
            if (searching_) {
                grow();
                continue;
            }
            auto more = load_next_row();
            if (!more) return fail(more.error());
            if (!*more) break;
            continue;
        }
        const size_t row = rows_.row();
        const size_t take = std::min(reached_.size() - reached_index_, kChunkCapacity - produced);
        for (size_t c = 0; c < input_columns; ++c) {
            const ValueVector& from = rows_.chunk().column(c);
            ValueVector& to = chunk.column(c);
            for (size_t k = 0; k < take; ++k) to.push_from(from, row);
        }
        ValueVector& nodes = chunk.column(input_columns);
        for (size_t k = 0; k < take; ++k) nodes.push_raw(reached_[reached_index_ + k].value);
        reached_index_ += take;
        produced += take;
    }
    chunk.set_count(produced);
    return produced > 0;
}

void ReachOperator::reset() {
    input_->reset();
    rows_.clear();
    exhausted_ = false;
    searching_ = false;
    reached_.clear();
    reached_index_ = 0;
}

}  // namespace korvane::exec
