// SkipOperator and LimitOperator: drop the first rows of a stream, or end it after a number
// of rows. Both work on selections, so chunks pass through without copying.
#pragma once

#include <cstdint>

#include "exec/physical_operator.h"

namespace korvane::exec {

// Keeps live rows [from, to) of the chunk (positions among its live rows).
void keep_live_rows(DataChunk& chunk, size_t from, size_t to);

class SkipOperator final : public PhysicalOperator {
public:
    SkipOperator(OperatorPtr input, uint64_t skip) : input_(std::move(input)), skip_(skip) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        skipped_ = 0;
    }
    std::string_view name() const override { return "Skip"; }

private:
    OperatorPtr input_;
    uint64_t skip_;
    uint64_t skipped_ = 0;
};

class LimitOperator final : public PhysicalOperator {
public:
    LimitOperator(OperatorPtr input, uint64_t limit) : input_(std::move(input)), limit_(limit) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        produced_ = 0;
    }
    std::string_view name() const override { return "Limit"; }

private:
    OperatorPtr input_;
    uint64_t limit_;
    uint64_t produced_ = 0;
};

}  // namespace korvane::exec
