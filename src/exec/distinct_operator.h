// DistinctOperator: passes on the first occurrence of each row (over all its columns), in
// input order, by narrowing each chunk's selection.
#pragma once

#include <string>

#include <boost/unordered/unordered_flat_set.hpp>

#include "exec/physical_operator.h"
#include "exec/text_hash.h"

namespace korvane::exec {

class DistinctOperator final : public PhysicalOperator {
public:
    explicit DistinctOperator(OperatorPtr input) : input_(std::move(input)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        seen_.clear();
    }
    std::string_view name() const override { return "Distinct"; }

private:
    OperatorPtr input_;
    boost::unordered_flat_set<std::string, TextHash, std::equal_to<>> seen_;
};

}  // namespace korvane::exec
