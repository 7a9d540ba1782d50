// DeleteOperator: DELETE and DETACH DELETE. Drains its input, deletes the node or edge of each
// target column in every row, then passes the rows on unchanged. A null target is skipped;
// an entity deleted twice is deleted once. A plain DELETE of a node that still has edges is
// refused when the statement ends (WriteSet::check_plain_deletes), so a statement may delete
// a node and its edges in any order.
#pragma once

#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/physical_expression.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

struct DeleteTarget {
    size_t column = 0;
    EntityKind entity = EntityKind::Node;  // None: a value that is not an entity (refused)
};

class DeleteOperator final : public PhysicalOperator {
public:
    DeleteOperator(const ExecContext& context, OperatorPtr input,
                   std::vector<DeleteTarget> targets, bool detach)
        : context_(context), input_(std::move(input)), targets_(std::move(targets)),
          detach_(detach) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        rows_.clear();
    }
    std::string_view name() const override { return detach_ ? "DetachDelete" : "Delete"; }

private:
    Status delete_rows(const DataChunk& rows);

    const ExecContext& context_;
    OperatorPtr input_;
    std::vector<DeleteTarget> targets_;
    bool detach_;
    EagerRows rows_;
};

}  // namespace korvane::exec
