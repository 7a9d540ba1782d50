// ExpandOperator: follows the matching edges of the node in one column of each input row and
// emits one row per edge: the input row, then (when asked for) the edge, then the neighbour.
// Identifiers are written unboxed; memory is bounded by the largest degree.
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
                   EdgeMatcher matcher, bool emit_edge, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_), source_column_(source_column),
          matcher_(std::move(matcher)), emit_edge_(emit_edge),
          output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Expand"; }

private:
    // Loads the edges of the current input row; false when the input is exhausted.
    Result<bool> advance_row();

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    EdgeMatcher matcher_;
    bool emit_edge_;
    std::vector<LogicalType> output_types_;

    bool have_input_ = false;  // the cursor's current row has its edges in edges_
    bool exhausted_ = false;
    std::vector<std::pair<EdgeId, NodeId>> edges_;
    size_t edge_index_ = 0;
};

}  // namespace korvane::exec
