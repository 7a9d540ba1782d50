// SetOperator: SET and REMOVE. Drains its input, applies its items to every row (SetItem),
// then passes the rows on unchanged.
#pragma once

#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"
#include "exec/set_items.h"

namespace korvane::exec {

class SetOperator final : public PhysicalOperator {
public:
    SetOperator(const ExecContext& context, OperatorPtr input, std::vector<SetItem> items)
        : context_(context), input_(std::move(input)), items_(std::move(items)),
          evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        rows_.clear();
    }
    std::string_view name() const override { return "Set"; }

private:
    // Sizes the write set for one change per drained row.
    void reserve_changes();

    const ExecContext& context_;
    OperatorPtr input_;
    std::vector<SetItem> items_;
    ExpressionEvaluator evaluator_;
    EagerRows rows_;
};

}  // namespace korvane::exec
