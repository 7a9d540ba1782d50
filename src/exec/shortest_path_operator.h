// ShortestPathOperator: per input row, the shortest walks from the node in one column to the
// node in another, found by breadth-first search from both ends at once (the smaller
// frontier grows first) so it never enumerates walks. Emits the input row, then (when asked
// for) the edge list, then (when asked for) the path value, then the end node: one shortest
// walk, or every shortest walk when `all` is set.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"
#include "exec/var_expand_operator.h"

namespace korvane::exec {

class ShortestPathOperator final : public PhysicalOperator {
public:
    ShortestPathOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                         size_t target_column, WalkShape shape, bool all, bool emit_edges,
                         bool emit_path, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_), source_column_(source_column),
          target_column_(target_column), shape_(std::move(shape)), all_(all),
          emit_edges_(emit_edges), emit_path_(emit_path), output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "ShortestPath"; }

    // A walk as its nodes and edges in order.
    struct Walk {
        std::vector<NodeId> nodes;
        std::vector<EdgeId> edges;
    };

private:
    // Fills walks_ with the shortest walks of one row. From a node to itself only the walk
    // of length 0 is shortest; with a minimum length of 1 that is refused, as the shortest
    // closed walk is not what such a search computes.
    Status search(NodeId source, NodeId target);
    Result<bool> load_next_row();

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    size_t target_column_;
    WalkShape shape_;
    bool all_;
    bool emit_edges_;
    bool emit_path_;
    std::vector<LogicalType> output_types_;

    bool exhausted_ = false;
    std::vector<Walk> walks_;
    size_t walk_index_ = 0;
};

}  // namespace korvane::exec
