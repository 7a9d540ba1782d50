// UnwindOperator: one output row per element of a list expression, the input row's columns
// followed by the element; a null list gives no rows, any other value one row of itself.
#pragma once

#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class UnwindOperator final : public PhysicalOperator {
public:
    UnwindOperator(const ExecContext& context, OperatorPtr input, PhysicalExpr list,
                   std::vector<LogicalType> output_types)
        : input_(std::move(input)), list_(std::move(list)),
          output_types_(std::move(output_types)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Unwind"; }

private:
    OperatorPtr input_;
    PhysicalExpr list_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    DataChunk input_chunk_;
    std::vector<Cell> lists_;
    // Where the next output row comes from: live input row and element.
    size_t row_ = 0;
    size_t element_ = 0;
    bool exhausted_ = true;  // the input chunk is used up
};

}  // namespace korvane::exec
