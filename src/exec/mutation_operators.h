// The operators that change the graph, recording every change in the query's WriteSet:
// CreateNodeOperator (one node per input row, or one without input; appends the new node's
// column) and DeleteNodeOperator (deletes the node of one column with its edges and emits one
// row holding the number deleted per input chunk).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class CreateNodeOperator final : public PhysicalOperator {
public:
    // `input` may be null: the node is then created once.
    CreateNodeOperator(const ExecContext& context, OperatorPtr input,
                       std::vector<std::string> labels,
                       std::vector<std::pair<std::string, PhysicalExpr>> properties,
                       std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), labels_(std::move(labels)),
          properties_(std::move(properties)), output_types_(std::move(output_types)),
          evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "CreateNode"; }

private:
    const ExecContext& context_;
    OperatorPtr input_;
    std::vector<std::string> labels_;
    std::vector<std::pair<std::string, PhysicalExpr>> properties_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    DataChunk input_chunk_;
    bool executed_ = false;
};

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
