// UnionOperator: the rows of its left input, then those of its right input. Both inputs have
// the same number of columns; a column whose storage differs between them is converted.
#pragma once

#include <vector>

#include "exec/physical_operator.h"

namespace korvane::exec {

class UnionOperator final : public PhysicalOperator {
public:
    UnionOperator(OperatorPtr left, OperatorPtr right, std::vector<LogicalType> output_types)
        : left_(std::move(left)), right_(std::move(right)),
          output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Union"; }

private:
    OperatorPtr left_;
    OperatorPtr right_;
    std::vector<LogicalType> output_types_;
    DataChunk input_chunk_;
    bool left_done_ = false;
};

}  // namespace korvane::exec
