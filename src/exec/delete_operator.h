// DeleteOperator: DELETE and DETACH DELETE. Drains its input, then deletes what each target
// gives in every row: a node, an edge, or every node and edge of a path. A target is a column
// or an expression reading a member of a list or map (`friends[0]`, `m.key`). A null target
// is skipped; an entity deleted twice is deleted once. A plain DELETE of a node that still has
// edges is refused when the statement ends (WriteSet::check_plain_deletes), so a statement may
// delete a node and its edges in any order. The rows are passed on unchanged.
#pragma once

#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_expression.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

struct DeleteTarget {
    PhysicalExpr value;
    // What the value's identifiers are; None: a path, a null, or a value that is not an
    // entity (refused).
    EntityKind entity = EntityKind::Node;
};

class DeleteOperator final : public PhysicalOperator {
public:
    DeleteOperator(const ExecContext& context, OperatorPtr input,
                   std::vector<DeleteTarget> targets, bool detach)
        : context_(context), input_(std::move(input)), targets_(std::move(targets)),
          detach_(detach), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override {
        input_->reset();
        rows_.clear();
    }
    std::string_view name() const override { return detach_ ? "DetachDelete" : "Delete"; }

private:
    Status delete_rows(const DataChunk& rows);
    Status delete_column(const DeleteTarget& target, const DataChunk& rows);
    Status delete_value(EntityKind entity, const Value& value);
    void delete_entity(EntityKind entity, uint64_t id);

    const ExecContext& context_;
    OperatorPtr input_;
    std::vector<DeleteTarget> targets_;
    bool detach_;
    ExpressionEvaluator evaluator_;
    EagerRows rows_;
    std::vector<std::vector<Cell>> values_;  // per target, the evaluated values of one chunk
};

}  // namespace korvane::exec
