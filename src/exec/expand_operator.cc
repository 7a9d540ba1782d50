/*
 * Expands input rows one at a time. advance_row moves the cursor to the next row with a non-null
 * source node, gathers all its matching edges into edges_, and skips rows left with none. next
 * copies that input row once per edge, adding the edge and the neighbour. It stops at chunk
 * capacity and resumes mid-row on the next call through edge_index_. exhausted_ makes later calls
 * return false without reading the input again.
 */
#include "exec/expand_operator.h"

#include <algorithm>

namespace korvane::exec {

Result<bool> ExpandOperator::advance_row() {
    while (true) {
        // A null source (a node an optional match did not find) has no edges: skipped.
        auto more = rows_.advance_to_node(source_column_);
        if (!more || !*more) {
            // exhausted_ is set only on a clean end of input; an error leaves it false and is
            // returned.
            exhausted_ = more.has_value();
            have_input_ = false;
            return more;
        }
        have_input_ = true;
        edges_.clear();
        edge_index_ = 0;
        matcher_.for_each(context_.view, rows_.node(source_column_),
                          [this](EdgeId edge, NodeId neighbour) {
                              edges_.emplace_back(edge, neighbour);
                          });
        // An empty distinct_from_ skips the per-edge column checks altogether.
        if (!distinct_from_.empty()) drop_earlier_edges();
        // A row whose edges all matched nothing, or were all dropped, yields no output; the loop
        // moves on to the next row.
        if (!edges_.empty()) return true;
    }
}

void ExpandOperator::drop_earlier_edges() {
    const DataChunk& chunk = rows_.chunk();
    const size_t row = rows_.row();
    // An edge is dropped when any non-null distinct_from column of the current row holds the same
    // raw id, so a chain never walks one edge twice.
    std::erase_if(edges_, [&](const std::pair<EdgeId, NodeId>& step) {
        return std::any_of(distinct_from_.begin(), distinct_from_.end(), [&](size_t column) {
            const ValueVector& earlier = chunk.column(column);
            return !earlier.is_null(row) && earlier.raw(row) == step.first.value;
        });
    });
}

Result<bool> ExpandOperator::next(DataChunk& chunk) {
    if (exhausted_) return false;
    // Columns grow as rows come: a long chain's deep expands, which may never see a row,
    // reserve nothing up front (a full chunk keeps its memory for the next).
    chunk.reset(output_types_, 0);
    // The last output column is the neighbour and, with emit_edge_, the one before it is the edge.
    // For example, 4 output types with an edge leave 2 copied input columns.
    const size_t input_columns = output_types_.size() - (emit_edge_ ? 2 : 1);
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        // A new input row is loaded only when the current one has no edges left to emit.
        if (!have_input_ || edge_index_ >= edges_.size()) {
            auto more = advance_row();
            if (!more) return fail(more.error());
            if (!*more) break;
        }
        const size_t row = rows_.row();
        // A node with more edges than the chunk has room for is split, and the rest stays in
        // edges_ for the next call. For example, 10 edges with 4 free slots give 4 rows now and 6
        // on the next call.
        const size_t take = std::min(edges_.size() - edge_index_, kChunkCapacity - produced);
        for (size_t c = 0; c < input_columns; ++c) {
            const ValueVector& from = rows_.chunk().column(c);
            ValueVector& to = chunk.column(c);
            // The input row is repeated once for each edge taken, so input and edge columns stay
            // row-aligned.
            for (size_t k = 0; k < take; ++k) to.push_from(from, row);
        }
        ValueVector* edge_column = emit_edge_ ? &chunk.column(input_columns) : nullptr;
        ValueVector& node_column = chunk.column(output_types_.size() - 1);
        for (size_t k = 0; k < take; ++k) {
            const auto& [edge, neighbour] = edges_[edge_index_ + k];
            if (edge_column) edge_column->push_raw(edge.value);
            node_column.push_raw(neighbour.value);
        }
        edge_index_ += take;
        produced += take;
    }
    chunk.set_count(produced);
    return produced > 0;
}

void ExpandOperator::reset() {
    input_->reset();
    // Clears the cursor and the loaded edges, so the next call starts again from the reset input.
    rows_.clear();
    have_input_ = false;
    exhausted_ = false;
    edges_.clear();
    edge_index_ = 0;
}

}  // namespace korvane::exec
