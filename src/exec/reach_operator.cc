#include "exec/reach_operator.h"

#include <boost/unordered/unordered_flat_set.hpp>

namespace korvane::exec {

bool ReachOperator::exact_for(const WalkShape& shape) {
    return shape.lower <= 1 && shape.matcher.direction != Direction::Both;
}

void ReachOperator::search(NodeId start) {
    reached_.clear();
    reached_index_ = 0;
    if (shape_.lower == 0) reached_.push_back(start);
    bool start_reached = shape_.lower == 0;
    boost::unordered_flat_set<uint64_t> visited{start.value};
    std::vector<NodeId> frontier{start};
    std::vector<NodeId> next;
    for (int64_t depth = 0; !frontier.empty() && (!shape_.upper || depth < *shape_.upper);
         ++depth) {
        next.clear();
        for (NodeId node : frontier) {
            shape_.for_each_step(context_.view, node, [&](EdgeId, NodeId neighbour) {
                if (neighbour == start) {
                    // The walk to `node` never entered the start, so closing it here uses
                    // no edge twice.
                    if (!start_reached) reached_.push_back(start);
                    start_reached = true;
                    return;
                }
                if (!visited.insert(neighbour.value).second) return;
                reached_.push_back(neighbour);
                next.push_back(neighbour);
            });
        }
        std::swap(frontier, next);
    }
}

Result<bool> ReachOperator::load_next_row() {
    auto check = [&](const DataChunk& chunk) -> Status {
        if (source_column_ >= chunk.column_count() ||
            chunk.column(source_column_).kind() != VectorKind::NodeId) {
            return fail(execution_error("Expected node ID in source column"));
        }
        return {};
    };
    while (true) {
        auto more = rows_.advance(check);
        if (!more || !*more) {
            exhausted_ = more.has_value();
            return more;
        }
        const ValueVector& source = rows_.chunk().column(source_column_);
        if (source.is_null(rows_.row())) continue;
        search(NodeId{source.raw(rows_.row())});
        if (!reached_.empty()) return true;
    }
}

Result<bool> ReachOperator::next(DataChunk& chunk) {
    if (exhausted_) return false;
    chunk.reset(output_types_);
    const size_t input_columns = output_types_.size() - 1;
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        if (reached_index_ >= reached_.size()) {
            auto more = load_next_row();
            if (!more) return fail(more.error());
            if (!*more) break;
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
    reached_.clear();
    reached_index_ = 0;
}

}  // namespace korvane::exec
