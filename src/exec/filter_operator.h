// FilterOperator: keeps the rows where a predicate is true by giving the chunk a selection;
// no column data moves. Never returns a chunk without live rows.
#pragma once

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class FilterOperator final : public PhysicalOperator {
public:
    FilterOperator(const ExecContext& context, OperatorPtr input, PhysicalExpr predicate)
        : input_(std::move(input)), predicate_(std::move(predicate)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { input_->reset(); }
    std::string_view name() const override { return "Filter"; }

private:
    OperatorPtr input_;
    PhysicalExpr predicate_;
    ExpressionEvaluator evaluator_;
    std::vector<uint16_t> selected_;
};

}  // namespace korvane::exec
