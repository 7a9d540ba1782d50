/*
 * Drops repeated rows. Each live row's columns are encoded into one byte key, and only rows whose
 * key is new to seen_ stay in the chunk's selection. seen_ lasts until reset(), so a duplicate is
 * dropped even when its first occurrence came in an earlier chunk. The text bytes of rows a few
 * places ahead are prefetched while keys are built.
 */
#include "exec/distinct_operator.h"

#include "common/query_memory.h"
#include "exec/key_encoder.h"

namespace korvane::exec {

namespace {

// Texts live apart from their rows: their bytes are asked for this many rows ahead, so
// encoding them does not wait on memory.
constexpr size_t kTextPrefetchDistance = 8;

// Pulls the text bytes of row i's non-null string cells into cache ahead of encoding. An i past
// the chunk's end does nothing, so callers can pass i plus the distance without a bounds check.
void prefetch_texts(const DataChunk& chunk, size_t i) {
    if (i >= chunk.row_count()) return;
    const size_t row = chunk.row(i);
    for (size_t c = 0; c < chunk.column_count(); ++c) {
        const ValueVector& column = chunk.column(c);
        if (column.kind() != VectorKind::String || column.is_null(row)) continue;
        const Value& value = column.boxed(row);
        if (value.is_string()) __builtin_prefetch(value.shared_text_unchecked().data());
    }
}

}  // namespace

Result<bool> DistinctOperator::next(DataChunk& chunk) {
    std::string key;
    std::vector<uint16_t> kept;
    while (true) {
        auto more = input_->next(chunk);
        // An error or the end of input is returned as is.
        if (!more || !*more) return more;
        kept.clear();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            prefetch_texts(chunk, i + kTextPrefetchDistance);
            const size_t row = chunk.row(i);
            key.clear();
            for (size_t c = 0; c < chunk.column_count(); ++c) {
                append_key(key, chunk.column(c), row);
            }
            // insert adds only keys not seen before; a repeated key means a duplicate row, which
            // is left out of the selection.
            if (!seen_.insert(key).second) continue;
            // Memory is charged only for new keys, since those are what seen_ keeps until reset.
            if (auto ok = reserve_query_memory(key.size() + sizeof(std::string)); !ok) {
                return fail(ok.error());
            }
            kept.push_back(static_cast<uint16_t>(row));
        }
        // A chunk whose rows were all seen before is not handed on; the next input chunk is read
        // instead.
        if (kept.empty()) continue;
        chunk.set_selection(std::move(kept));
        return true;
    }
}

}  // namespace korvane::exec
