// SingleRowOperator: one row without columns, once per run: the input of a query that reads
// no graph pattern (RETURN 1).
#pragma once

#include "exec/physical_operator.h"

namespace korvane::exec {

class SingleRowOperator final : public PhysicalOperator {
public:
    Result<bool> next(DataChunk& chunk) override {
        if (done_) return false;
        done_ = true;
        chunk.reset({}, 1);
        chunk.set_count(1);
        return true;
    }
    void reset() override { done_ = false; }
    std::string_view name() const override { return "SingleRow"; }

private:
    bool done_ = false;
};

}  // namespace korvane::exec
