// SortOperator: orders its whole input by key expressions (most significant first), stably.
// Nulls (and keys that cannot be computed) sort after every value in ascending order and
// before them in descending order. With a row budget (ORDER BY .. LIMIT k, counting SKIP)
// only the best k rows are kept, in a bounded heap, so memory is O(k).
#pragma once

#include <optional>
#include <vector>

#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

struct SortKeySpec {
    PhysicalExpr expression;
    bool descending = false;
};

class SortOperator final : public PhysicalOperator {
public:
    SortOperator(const ExecContext& context, OperatorPtr input, std::vector<SortKeySpec> keys,
                 std::vector<LogicalType> output_types, std::optional<uint64_t> budget)
        : input_(std::move(input)), keys_(std::move(keys)),
          output_types_(std::move(output_types)), budget_(budget), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Sort"; }

private:
    struct Row {
        std::vector<Value> keys;
        std::vector<Value> values;
        uint64_t sequence;  // arrival order: ties keep it
    };
    // Whether `a` comes before `b` in the output.
    bool before(const Row& a, const Row& b) const;
    // The order of key k between two values: negative when x comes first, 0 on a tie.
    int key_order(size_t k, const Value& x, const Value& y) const;
    // Whether the input row whose keys are at `i` in `keys` comes before the kept row;
    // it arrived after every kept row, so a tie keeps the kept row first.
    bool arriving_before(const std::vector<std::vector<const Value*>>& keys, size_t i,
                         const Row& kept) const;
    Status consume();

    OperatorPtr input_;
    std::vector<SortKeySpec> keys_;
    std::vector<LogicalType> output_types_;
    std::optional<uint64_t> budget_;
    ExpressionEvaluator evaluator_;

    const Value null_;  // the key of a row whose key has no value
    bool sorted_ = false;
    std::vector<Row> rows_;
    size_t position_ = 0;
};

}  // namespace korvane::exec
