// DeleteNodeOperator: deletes the node of one column with its edges, recording the change in
// the query's WriteSet, and emits one row holding the number deleted per input chunk.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class DeleteNodeOperator final : public PhysicalOperator {
public:
    DeleteNodeOperator(const ExecContext& context, OperatorPtr input, size_t node_column)
        : context_(context), input_(std::move(input)), node_column_(node_column) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { input_->reset(); }
    std::string_view name() const override { return "DeleteNode"; }

private:
    const ExecContext& context_;
    OperatorPtr input_;
    size_t node_column_;
    DataChunk input_chunk_;
};

}  // namespace korvane::exec
