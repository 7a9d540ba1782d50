// CountWalksOperator: count() over a variable-length expand, without producing the walks:
// sums, over the input rows, the number of walks of the shape (no edge twice) from the node
// in one column. Where no walk can repeat an edge, walks are counted per node and length,
// level by level; otherwise they are enumerated depth first, one end node at a time. Emits
// one row, one Int64 column, like the aggregate it replaces.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>

#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"
#include "exec/var_expand_operator.h"
#include "exec/walk_enumerator.h"

namespace korvane::exec {

class CountWalksOperator final : public PhysicalOperator {
public:
    CountWalksOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                       WalkShape shape)
        : context_(context), input_(std::move(input)), rows_(*input_),
          source_column_(source_column), shape_(std::move(shape)), walks_(shape_) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "CountWalks"; }

private:
    // The walks from `start`, or an error when they outgrow an Int64.
    Result<int64_t> count_from(NodeId start);
    Result<int64_t> count_by_level(NodeId start);
    Result<int64_t> count_by_enumeration(NodeId start);
    // The steps a walk may take out of `node`.
    int64_t step_count(NodeId node) const;

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    WalkShape shape_;
    WalkEnumerator walks_;
    boost::unordered_flat_map<uint64_t, int64_t> level_;  // node -> walks ending there
    boost::unordered_flat_map<uint64_t, int64_t> next_level_;
    bool done_ = false;
};

}  // namespace korvane::exec
