#include "exec/count_expand_operator.h"

namespace korvane::exec {

Result<bool> CountExpandOperator::next(DataChunk& chunk) {
    if (done_) return false;
    int64_t count = 0;
    while (true) {
        auto more = input_->next(input_chunk_);
        if (!more) return more;
        if (!*more) break;
        if (source_column_ >= input_chunk_.column_count()) {
            return fail(column_not_found("Column " + std::to_string(source_column_) + " not found"));
        }
        const ValueVector& source = input_chunk_.column(source_column_);
        if (source.kind() != VectorKind::NodeId) {
            return fail(execution_error("Expected node ID in source column"));
        }
        const ReadView& view = context_.view;
        for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
            const size_t row = input_chunk_.row(i);
            if (source.is_null(row)) continue;
            const NodeId node{source.raw(row)};
            // A degree over both directions counts a self-loop twice.
            if (matcher_.any_type && matcher_.direction != Direction::Both) {
                count += static_cast<int64_t>(view.degree(node, matcher_.direction));
            } else {
                matcher_.for_each(view, node, [&count](EdgeId, NodeId) { ++count; });
            }
        }
    }
    done_ = true;
    chunk.reset({LogicalType::Kind::Int64}, 1);
    chunk.column(0).push_raw(static_cast<uint64_t>(count));
    chunk.set_count(1);
    return true;
}

}  // namespace korvane::exec
