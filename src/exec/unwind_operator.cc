/*
 * Reads one input chunk at a time and evaluates the list expression for all of its rows into
 * `lists_`. It then walks `row_` and `element_` across those lists, emitting rows until the output
 * chunk holds `kChunkCapacity`. The cursor survives between calls, so a list longer than the space
 * left carries on in the next call. `exhausted_` marks when a new input chunk must be read.
 */
#include "exec/unwind_operator.h"

namespace korvane::exec {

void UnwindOperator::reset() {
    input_->reset();
    // A true `exhausted_` makes the next call pull a fresh input chunk instead of resuming a
    // cursor into the old one.
    exhausted_ = true;
}

Result<bool> UnwindOperator::next(DataChunk& chunk) {
    chunk.reset(output_types_);
    // The last output column takes the element, and every column before it is copied from the
    // input row.
    const size_t copied = output_types_.size() - 1;
    while (chunk.count() < kChunkCapacity) {
        if (exhausted_) {
            auto more = input_->next(input_chunk_);
            if (!more) return more;
            if (!*more) break;
            if (auto ok = evaluator_.evaluate(list_, input_chunk_, lists_); !ok) {
                return fail(ok.error());
            }
            row_ = 0;
            element_ = 0;
            exhausted_ = false;
        }
        for (; row_ < lists_.size() && chunk.count() < kChunkCapacity; ++row_, element_ = 0) {
            const Cell& cell = lists_[row_];
            // A cell with no value and a null both produce no rows.
            if (!cell || cell->is_null()) continue;
            const bool is_list = cell->is_list();
            // A value that is not a list counts as a list of one element, itself.
            const size_t size = is_list ? cell->list_unchecked().size() : 1;
            const size_t source = input_chunk_.row(row_);
            for (; element_ < size && chunk.count() < kChunkCapacity; ++element_) {
                for (size_t c = 0; c < copied; ++c) {
                    chunk.column(c).push_from(input_chunk_.column(c), source);
                }
                chunk.column(copied).push_value(is_list ? cell->list_unchecked()[element_] : *cell);
                chunk.set_count(chunk.count() + 1);
            }
            // The early return skips the outer increment, so `row_` and `element_` still point at
            // the first unread element for the next call.
            if (element_ < size) return true;  // the chunk is full mid-list
        }
        // The outer loop reads new input only once every row of this chunk is used up.
        if (row_ >= lists_.size()) exhausted_ = true;
    }
    // When the input has ended and nothing was produced, false reports the end.
    return chunk.count() > 0 || !exhausted_;
}

}  // namespace korvane::exec
