// ProjectOperator: computes one output column per expression over the live input rows and
// writes them densely. A bare column of the same storage is copied without boxing.
#pragma once

#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class ProjectOperator final : public PhysicalOperator {
public:
    ProjectOperator(const ExecContext& context, OperatorPtr input,
                    std::vector<PhysicalExpr> projections, std::vector<LogicalType> output_types)
        : input_(std::move(input)), projections_(std::move(projections)),
          output_types_(std::move(output_types)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { input_->reset(); }
    std::string_view name() const override { return "Project"; }

private:
    OperatorPtr input_;
    std::vector<PhysicalExpr> projections_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    DataChunk input_chunk_;
    std::vector<Cell> cells_;
    std::vector<const Value*> refs_;
};

// Writes cells into a column; no value is written as Null.
void push_cells(ValueVector& column, const std::vector<Cell>& cells);

}  // namespace korvane::exec
