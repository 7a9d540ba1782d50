/*
 * Streams every chunk of the left input until it reports no more, then every chunk of the right
 * input, copying each live row of the chunk just read into a fresh chunk of `output_types_`.
 * Columns whose storage kind matches are copied directly; other columns go through a boxed Value,
 * or become null when none can be read.
 */
#include "exec/union_operator.h"

namespace korvane::exec {

void UnionOperator::reset() {
    left_->reset();
    right_->reset();
    left_done_ = false;
}

Result<bool> UnionOperator::next(DataChunk& chunk) {
    Result<bool> more = false;
    if (!left_done_) {
        more = left_->next(input_chunk_);
        if (!more) return more;
        // The same call goes straight on to read the right input, so the end of the left input
        // never reaches the caller as an empty answer.
        if (!*more) left_done_ = true;
    }
    if (left_done_) {
        more = right_->next(input_chunk_);
        if (!more || !*more) return more;
    }
    const size_t rows = input_chunk_.row_count();
    chunk.reset(output_types_, rows);
    for (size_t c = 0; c < output_types_.size(); ++c) {
        ValueVector& out = chunk.column(c);
        const ValueVector& in = input_chunk_.column(c);
        for (size_t i = 0; i < rows; ++i) {
            // `row(i)` gives the storage row of the i-th live row.
            const size_t row = input_chunk_.row(i);
            if (in.kind() == out.kind()) {
                out.push_from(in, row);
            } else if (auto value = in.get_value(row); value && !in.is_null(row)) {
                out.push_value(*value);
            } else {
                out.push_null();
            }
        }
    }
    chunk.set_count(rows);
    return true;
}

}  // namespace korvane::exec
