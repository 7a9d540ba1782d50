// NodeSeekOperator: MATCH (x) WHERE id(x) = expression, planned as a look-up instead of a scan
// joined with every row: for each input row it evaluates the expression and, when it names a
// visible node (carrying the scan's label, if any), emits the row extended with that node.
#pragma once

#include <utility>
#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"
#include "exec/scan_operator.h"

namespace korvane::exec {

class NodeSeekOperator final : public PhysicalOperator {
public:
    NodeSeekOperator(const ExecContext& context, OperatorPtr input, PhysicalExpr id,
                     LabelFilter filter, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), id_(std::move(id)), filter_(filter),
          output_types_(std::move(output_types)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { input_->reset(); }
    std::string_view name() const override { return "NodeSeek"; }

private:
    bool matches(const Cell& id) const;

    const ExecContext& context_;
    OperatorPtr input_;
    PhysicalExpr id_;
    LabelFilter filter_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    DataChunk input_chunk_;
};

}  // namespace korvane::exec
