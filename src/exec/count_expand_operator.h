// CountExpandOperator: count() over an expand, without producing the expanded rows: sums the
// number of matching edges of the source node of every input row, less those the row already
// holds in `distinct_from` columns (an edge is matched once per row). Emits one row, one Int64
// column, like the aggregate it replaces.
#pragma once

#include <vector>

#include "exec/edge_matcher.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class CountExpandOperator final : public PhysicalOperator {
public:
    CountExpandOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                        EdgeMatcher matcher, std::vector<size_t> distinct_from)
        : context_(context), input_(std::move(input)), source_column_(source_column),
          matcher_(std::move(matcher)), distinct_from_(std::move(distinct_from)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        done_ = false;
    }
    std::string_view name() const override { return "CountExpand"; }

private:
    // The row's earlier edges that the expand would follow from `node`.
    int64_t held_edges(NodeId node, size_t row) const;

    const ExecContext& context_;
    OperatorPtr input_;
    size_t source_column_;
    EdgeMatcher matcher_;
    std::vector<size_t> distinct_from_;
    DataChunk input_chunk_;
    bool done_ = false;
};

}  // namespace korvane::exec
