/*
 * Implements the pull step of DeleteNodeOperator. It reads one input chunk and detach-deletes the
 * node in the chosen column of each row through the query's WriteSet. It then fills the caller's
 * chunk with a single Int64 row that counts the deletions.
 */
#include "exec/mutation_operators.h"

#include "engine/write_set.h"
#include "storage/read_view.h"

namespace korvane::exec {

Result<bool> DeleteNodeOperator::next(DataChunk& chunk) {
    auto more = input_->next(input_chunk_);
    if (!more || !*more) return more;
    if (node_column_ >= input_chunk_.column_count()) {
        return fail(column_not_found("node column " + std::to_string(node_column_)));
    }
    const ValueVector& nodes = input_chunk_.column(node_column_);
    int64_t deleted = 0;
    for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
        auto id = nodes.get_id(input_chunk_.row(i));
        // The call fails when a cell holds no identifier or the column is not a node-id vector.
        // Rows earlier in the chunk have already been passed to delete_node by then.
        if (!id || nodes.kind() != VectorKind::NodeId) {
            auto found = nodes.get_value(input_chunk_.row(i)).value_or(Value());
            return fail(Error::type_mismatch("Int64 (node ID)", found.debug_text()));
        }
        // Only rows for which delete_node returns true add to the count.
        if (context_.writes.delete_node(context_.view, NodeId{*id}, WriteSet::DeleteMode::Detach)) ++deleted;
    }
    // One count row is emitted per input chunk. An exhausted input returns false above and emits
    // no zero row.
    chunk.reset({LogicalType::Kind::Int64}, 1);
    chunk.column(0).push_raw(static_cast<uint64_t>(deleted));
    chunk.set_count(1);
    return true;
}

}  // namespace korvane::exec
