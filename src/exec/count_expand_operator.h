// CountExpandOperator: count() over an expand, without producing the expanded rows: sums the
// number of matching edges of the source node of every input row. Emits one row, one Int64
// column, like the aggregate it replaces.
#pragma once

#include "exec/edge_matcher.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class CountExpandOperator final : public PhysicalOperator {
public:
    CountExpandOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                        EdgeMatcher matcher)
        : context_(context), input_(std::move(input)), source_column_(source_column),
          matcher_(std::move(matcher)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        done_ = false;
    }
    std::string_view name() const override { return "CountExpand"; }

private:
    const ExecContext& context_;
    OperatorPtr input_;
    size_t source_column_;
    EdgeMatcher matcher_;
    DataChunk input_chunk_;
    bool done_ = false;
};

}  // namespace korvane::exec
