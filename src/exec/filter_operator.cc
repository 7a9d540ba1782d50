/*
 * Pulls input chunks until the predicate keeps at least one row, then marks the kept rows as the
 * chunk's selection.
 */
#include "exec/filter_operator.h"

namespace korvane::exec {

Result<bool> FilterOperator::next(DataChunk& chunk) {
    while (true) {
        auto more = input_->next(chunk);
        if (!more || !*more) return more;
        if (auto ok = evaluator_.select(predicate_, chunk, selected_); !ok) return fail(ok.error());
        if (selected_.empty()) continue;
        // Every row kept and none already hidden: the chunk is returned as it is.
        if (selected_.size() == chunk.count() && !chunk.has_selection()) return true;
        chunk.set_selection(selected_);
        return true;
    }
}

}  // namespace korvane::exec
