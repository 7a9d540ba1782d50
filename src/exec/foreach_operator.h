// ForeachOperator: FOREACH (x IN list | updating clauses). Drains its input; for every row
// and every element of the row's list, in order, it feeds the row extended with the element
// to the inner plan (whose leaf is a RowFeedOperator over `feed`) and runs that plan to its
// end; then it passes its input rows on unchanged. A null list runs nothing; anything else
// that is not a list is a type error.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

// The leaf of a FOREACH body: yields the chunk its owner placed in `feed`, once per reset.
class RowFeedOperator final : public PhysicalOperator {
public:
    explicit RowFeedOperator(std::shared_ptr<DataChunk> feed) : feed_(std::move(feed)) {}

    Result<bool> next(DataChunk& chunk) override {
        if (done_) return false;
        done_ = true;
        chunk = *feed_;
        return chunk.row_count() > 0;
    }
    void reset() override { done_ = false; }
    std::string_view name() const override { return "RowFeed"; }

private:
    std::shared_ptr<DataChunk> feed_;
    bool done_ = false;
};

class ForeachOperator final : public PhysicalOperator {
public:
    // `feed_types`: the input's column types plus the element's.
    ForeachOperator(const ExecContext& context, OperatorPtr input, PhysicalExpr list,
                    OperatorPtr body, std::shared_ptr<DataChunk> feed,
                    std::vector<LogicalType> feed_types)
        : context_(context), input_(std::move(input)), list_(std::move(list)),
          body_(std::move(body)), feed_(std::move(feed)), feed_types_(std::move(feed_types)),
          evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        rows_.clear();
    }
    std::string_view name() const override { return "Foreach"; }

private:
    Status run_chunk(const DataChunk& rows);
    Status run_body();

    const ExecContext& context_;
    OperatorPtr input_;
    PhysicalExpr list_;
    OperatorPtr body_;
    std::shared_ptr<DataChunk> feed_;
    std::vector<LogicalType> feed_types_;
    ExpressionEvaluator evaluator_;
    EagerRows rows_;
};

}  // namespace korvane::exec
