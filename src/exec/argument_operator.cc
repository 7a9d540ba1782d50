/*
 * Emits the node that the shared outer row holds at `slot_` as a one-row, one-column chunk, once
 * per reset. It does so only when the value is a node reference that the view still has and that
 * passes the label filter.
 */
#include "exec/argument_operator.h"

#include "exec/entity_ref.h"
#include "storage/read_view.h"

namespace korvane::exec {

Result<bool> ArgumentOperator::next(DataChunk& chunk) {
    if (done_) return false;
    // Set before the checks, so a refused value also ends the scan until reset().
    done_ = true;
    if (slot_ >= outer_row_->size()) return false;
    const Value& value = (*outer_row_)[slot_];
    const auto ref = entity_ref(value, EntityKind::Node);
    if (!ref || ref->kind != EntityKind::Node || filter_.mode == LabelFilter::Mode::Nothing) {
        return false;
    }
    const NodeId id{ref->id};
    const ReadView& view = context_.view;
    if (!view.has_node(id)) return false;
    if (filter_.mode == LabelFilter::Mode::Label && !view.node_has_label(id, filter_.label)) {
        return false;
    }
    chunk.reset({LogicalType::Kind::Node}, 1);
    chunk.column(0).push_raw(id.value);
    chunk.set_count(1);
    return true;
}

}  // namespace korvane::exec
