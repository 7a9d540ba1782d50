// ArgumentOperator: inside an EXISTS subquery, the node the enclosing row already bound,
// as a one-row scan: it yields that node once when it is visible and carries the label.
#pragma once

#include <memory>
#include <vector>

#include "exec/physical_operator.h"
#include "exec/scan_operator.h"

namespace korvane::exec {

class ArgumentOperator final : public PhysicalOperator {
public:
    ArgumentOperator(const ExecContext& context, std::shared_ptr<std::vector<Value>> outer_row,
                     size_t slot, LabelFilter filter)
        : context_(context), outer_row_(std::move(outer_row)), slot_(slot), filter_(filter) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { done_ = false; }
    std::string_view name() const override { return "Argument"; }

private:
    const ExecContext& context_;
    std::shared_ptr<std::vector<Value>> outer_row_;
    size_t slot_;
    LabelFilter filter_;
    bool done_ = false;
};

}  // namespace korvane::exec
