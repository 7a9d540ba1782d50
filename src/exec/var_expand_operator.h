// VarExpandOperator: follows every walk of `lower..upper` matching edges from the node in one
// column of each input row, no edge twice in one walk, and emits one row per walk: the input
// row, then (when asked for) the list of edges, then (when asked for) the walk as a path
// value, then the end node. Depth-first, so memory is bounded by the longest walk times the
// largest degree, and an unbounded walk ends because it runs out of unused edges.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "exec/edge_matcher.h"
#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

// Equalities every edge of a walk must satisfy: property key id and value.
using EdgePropertyTest = std::vector<std::pair<uint32_t, Value>>;

struct WalkShape {
    EdgeMatcher matcher;
    EdgePropertyTest properties;
    bool never_matches = false;  // a tested key no edge ever had
    int64_t lower = 1;
    std::optional<int64_t> upper;

    // True when `edge` passes the property tests.
    bool accepts(const ReadView& view, EdgeId edge) const;
    // f(EdgeId, neighbour) for each edge a walk may take from `node`.
    template <typename F>
    void for_each_step(const ReadView& view, NodeId node, F&& f) const {
        if (never_matches) return;
        matcher.for_each(view, node, [&](EdgeId edge, NodeId neighbour) {
            if (accepts(view, edge)) f(edge, neighbour);
        });
    }
};

// The value of a walk: alternating node and edge identifiers.
Value walk_path_value(const std::vector<NodeId>& nodes, const std::vector<EdgeId>& edges);
// The walk's edges as a list of edge references.
Value walk_edge_list(const std::vector<EdgeId>& edges);

class VarExpandOperator final : public PhysicalOperator {
public:
    VarExpandOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                      WalkShape shape, bool emit_edges, bool emit_path,
                      std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_), source_column_(source_column),
          shape_(std::move(shape)), emit_edges_(emit_edges), emit_path_(emit_path),
          output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "VarExpand"; }

private:
    struct Frame {
        std::vector<std::pair<EdgeId, NodeId>> steps;
        size_t next = 0;
    };

    // Starts the walks of the next input row; false when the input is exhausted.
    Result<bool> advance_row();
    // Moves to the next walk to emit; false when the current row has no more.
    bool next_walk();
    void emit(DataChunk& chunk);

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    WalkShape shape_;
    bool emit_edges_;
    bool emit_path_;
    std::vector<LogicalType> output_types_;

    bool have_row_ = false;
    bool exhausted_ = false;

    // The current walk: nodes_.size() == edges_.size() + 1. frames_[d] holds the steps out of
    // nodes_[d] still to try.
    std::vector<NodeId> nodes_;
    std::vector<EdgeId> edges_;
    std::vector<Frame> frames_;
    boost::unordered_flat_set<uint64_t> used_;
    bool descend_ = false;
    bool emit_start_ = false;
};

}  // namespace korvane::exec
