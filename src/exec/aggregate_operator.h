// AggregateOperator: groups its whole input on the values of the group expressions and
// computes the aggregates per group; without group expressions, one row even for an empty
// input. Output: the group values, then one column per aggregate. Groups come out in order
// of first appearance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "exec/aggregate_state.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"
#include "exec/text_hash.h"

namespace korvane::exec {

struct AggregateSpec {
    AggregateFunction function = AggregateFunction::CountRows;
    bool distinct = false;
    std::optional<PhysicalExpr> argument;  // absent for CountRows
    SourceSpan span;  // where the query writes the call, for the caret of a type error
};

class AggregateOperator final : public PhysicalOperator {
public:
    AggregateOperator(const ExecContext& context, OperatorPtr input,
                      std::vector<PhysicalExpr> group_by, std::vector<AggregateSpec> aggregates,
                      std::vector<LogicalType> output_types)
        : input_(std::move(input)), group_by_(std::move(group_by)),
          aggregates_(std::move(aggregates)), output_types_(std::move(output_types)),
          evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override {
        return group_by_.empty() ? "SimpleAggregate" : "HashAggregate";
    }

private:
    struct Group {
        std::vector<Value> keys;
        std::vector<AggregateState> states;
    };
    Status consume();
    // Without group expressions: one group, counts taken per chunk where they can be.
    Status consume_ungrouped();
    Group fresh_group(std::vector<Value> keys) const;
    Status reserve_new_groups(size_t before) const;
    // The index in groups_ of row i's group, created on first sight.
    size_t group_of(const std::vector<std::vector<const Value*>>& keys, size_t i,
                    std::string& scratch);
    // A single text or integer key, looked up without encoding it.
    size_t group_of_single(const Value& key);

    OperatorPtr input_;
    std::vector<PhysicalExpr> group_by_;
    std::vector<AggregateSpec> aggregates_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;

    bool consumed_ = false;
    std::vector<Group> groups_;
    boost::unordered_flat_map<std::string, size_t, TextHash, std::equal_to<>> index_;
    // With one group expression, text and integer keys are indexed here instead of in index_
    // (each kind always in the same place). Text keys view the group's own key value.
    boost::unordered_flat_map<std::string_view, size_t, TextHash> text_index_;
    boost::unordered_flat_map<int64_t, size_t> int_index_;
    size_t emitted_ = 0;
};

}  // namespace korvane::exec
