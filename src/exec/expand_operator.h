// ExpandOperator: follows the matching edges of the node in one column of each input row and
// emits one row per edge: the input row, then (when asked for) the edge, then the neighbour.
// An edge equal to one in the row's `distinct_from` columns (the earlier edges of a chain) is
// skipped. Identifiers are written unboxed; memory is bounded by the largest degree.
#pragma once

#include <utility>
#include <vector>

#include "exec/edge_matcher.h"
#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class ExpandOperator final : public PhysicalOperator {
public:
    ExpandOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                   EdgeMatcher matcher, bool emit_edge, std::vector<size_t> distinct_from,
                   std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_), source_column_(source_column),
          matcher_(std::move(matcher)), emit_edge_(emit_edge),
          distinct_from_(std::move(distinct_from)), output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Expand"; }

private:
    // Loads the edges of the current input row; false when the input is exhausted.
    Result<bool> advance_row();
    // Drops from edges_ those the current row already holds in a distinct_from_ column.
    void drop_earlier_edges();

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    EdgeMatcher matcher_;
    bool emit_edge_;
    std::vector<size_t> distinct_from_;
    std::vector<LogicalType> output_types_;

    bool have_input_ = false;  // the cursor's current row has its edges in edges_
    bool exhausted_ = false;
    std::vector<std::pair<EdgeId, NodeId>> edges_;
    size_t edge_index_ = 0;
};

}  // namespace korvane::exec
