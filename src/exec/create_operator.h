// CreateOperator: per input row, creates the nodes and then the edges of a CREATE clause,
// recording every change in the query's WriteSet, and appends one column per new entity
// (nodes first, then edges, in the clause's order).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

using PropertyExprs = std::vector<std::pair<std::string, PhysicalExpr>>;

struct NodeToCreate {
    std::vector<std::string> labels;
    PropertyExprs properties;
};

// `from_column` and `to_column` index the output row: an input column or a new node's.
struct EdgeToCreate {
    size_t from_column = 0;
    size_t to_column = 0;
    std::string type;
    PropertyExprs properties;
};

class CreateOperator final : public PhysicalOperator {
public:
    CreateOperator(const ExecContext& context, OperatorPtr input, std::vector<NodeToCreate> nodes,
                   std::vector<EdgeToCreate> edges, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), nodes_(std::move(nodes)),
          edges_(std::move(edges)), output_types_(std::move(output_types)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        rows_.clear();
    }
    std::string_view name() const override { return "Create"; }

private:
    // The properties' values over the input chunk, one vector per property.
    Status evaluate(const PropertyExprs& properties, std::vector<std::vector<Cell>>& values);
    // The non-null (key, value) pairs of row `i`; fails on a value no property may hold.
    static Result<std::vector<std::pair<std::string, Value>>> row_properties(
        const PropertyExprs& properties, std::vector<std::vector<Cell>>& values, size_t i);

    const ExecContext& context_;
    OperatorPtr input_;
    std::vector<NodeToCreate> nodes_;
    std::vector<EdgeToCreate> edges_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    EagerRows rows_;
    DataChunk input_chunk_;
};

}  // namespace korvane::exec
