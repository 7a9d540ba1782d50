/*
 * Executes SET and REMOVE eagerly. The first next call drains the whole input into rows_ and
 * reserves room in the write set. It then applies the items to every buffered chunk, so every
 * input row is read before any change is made. That call and later ones replay the buffered rows
 * unchanged.
 */
#include "exec/set_operator.h"

#include "engine/write_set.h"

namespace korvane::exec {

// Reserves one change per row for each entity kind some item targets. Items whose entity is None
// count for neither kind.
void SetOperator::reserve_changes() {
    bool nodes = false, edges = false;
    for (const SetItem& item : items_) {
        nodes = nodes || item.entity == EntityKind::Node;
        edges = edges || item.entity == EntityKind::Edge;
    }
    size_t rows = 0;
    for (const DataChunk& chunk : rows_.chunks()) rows += chunk.row_count();
    context_.writes.reserve_changes(nodes ? rows : 0, edges ? rows : 0);
}

Result<bool> SetOperator::next(DataChunk& chunk) {
    // The fill and apply step happens only once per run; reset clears rows_ so it repeats.
    if (!rows_.filled()) {
        if (auto ok = rows_.fill(*input_); !ok) return fail(ok.error());
        reserve_changes();
        for (const DataChunk& rows : rows_.chunks()) {
            if (auto ok = apply_set_items(context_, evaluator_, items_, rows); !ok) {
                return fail(ok.error());
            }
        }
    }
    return rows_.next(chunk);
}

}  // namespace korvane::exec
