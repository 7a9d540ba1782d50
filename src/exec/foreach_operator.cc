/*
 * Drains the input into rows_ on the first next() call. Then, for each buffered chunk, it
 * evaluates the list expression per row and, for each element, appends that row's columns plus the
 * element to the shared feed chunk. run_body runs the inner plan to its end over the feed each
 * time the feed fills to kChunkCapacity and once after each chunk, then empties the feed. After
 * that, next() only hands back the buffered rows.
 */
#include "exec/foreach_operator.h"

namespace korvane::exec {

Status ForeachOperator::run_body() {
    // An empty feed skips the body entirely.
    if (feed_->count() == 0) return {};
    body_->reset();
    DataChunk scratch;
    while (true) {
        auto more = body_->next(scratch);
        if (!more) return fail(more.error());
        if (!*more) break;
    }
    // Emptied after each run, so the next batch starts from zero rows.
    feed_->reset(feed_types_);
    return {};
}

Status ForeachOperator::run_chunk(const DataChunk& rows) {
    std::vector<Cell> lists;
    if (auto ok = evaluator_.evaluate(list_, rows, lists); !ok) return ok;
    const size_t element_column = feed_types_.size() - 1;
    for (size_t i = 0; i < rows.row_count(); ++i) {
        const Cell& list = lists[i];
        if (!list || list->is_null()) continue;
        if (!list->is_list()) return fail(Error::type_mismatch("List", list->debug_text()));
        for (const Value& element : list->list_unchecked()) {
            // Feed columns before the last one are copied from the input row.
            for (size_t c = 0; c < element_column && c < rows.column_count(); ++c) {
                feed_->column(c).push_from(rows.column(c), rows.row(i));
            }
            feed_->column(element_column).push_value(element);
            feed_->set_count(feed_->count() + 1);
            if (feed_->count() == kChunkCapacity) {
                if (auto ok = run_body(); !ok) return ok;
            }
        }
    }
    return run_body();
}

Result<bool> ForeachOperator::next(DataChunk& chunk) {
    if (!rows_.filled()) {
        if (auto ok = rows_.fill(*input_); !ok) return fail(ok.error());
        feed_->reset(feed_types_);
        for (const DataChunk& rows : rows_.chunks()) {
            if (auto ok = run_chunk(rows); !ok) return fail(ok.error());
        }
    }
    return rows_.next(chunk);
}

}  // namespace korvane::exec
