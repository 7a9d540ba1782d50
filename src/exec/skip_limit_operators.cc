/*
 * Implements SKIP and LIMIT by narrowing each chunk's selection rather than copying rows. Skip
 * discards whole chunks until its count is nearly reached. It then trims the chunk that straddles
 * the boundary and passes the rest through. Limit trims the chunk that would exceed its count and
 * stops asking its input once the count is met.
 */
#include "exec/skip_limit_operators.h"

#include <algorithm>

namespace korvane::exec {

// from and to are live-row positions. chunk.row maps each to its physical row for the new
// selection, whose entries are 16-bit.
void keep_live_rows(DataChunk& chunk, size_t from, size_t to) {
    std::vector<uint16_t> rows;
    rows.reserve(to - from);
    for (size_t i = from; i < to; ++i) rows.push_back(static_cast<uint16_t>(chunk.row(i)));
    chunk.set_selection(std::move(rows));
}

Result<bool> SkipOperator::next(DataChunk& chunk) {
    while (true) {
        auto more = input_->next(chunk);
        if (!more || !*more) return more;
        // Once enough rows are skipped, chunks pass through untouched.
        if (skipped_ >= skip_) return true;
        const size_t rows = chunk.row_count();
        const uint64_t remaining = skip_ - skipped_;
        // For example, with skip 5 and chunks of 3 rows, the first chunk is dropped. The second
        // has 2 rows still to skip, so only live rows [2, 3) are kept.
        if (rows <= remaining) {
            skipped_ += rows;
            continue;
        }
        skipped_ = skip_;
        keep_live_rows(chunk, remaining, rows);
        return true;
    }
}

Result<bool> LimitOperator::next(DataChunk& chunk) {
    while (produced_ < limit_) {
        auto more = input_->next(chunk);
        if (!more || !*more) return more;
        const size_t rows = chunk.row_count();
        // An empty chunk counts nothing and is not returned, so the caller never sees one.
        if (rows == 0) continue;
        const uint64_t room = limit_ - produced_;
        // For example, with limit 10, 8 already produced and a chunk of 5 rows, only its first 2
        // live rows are kept.
        if (rows > room) keep_live_rows(chunk, 0, room);
        produced_ += std::min<uint64_t>(rows, room);
        return true;
    }
    return false;
}

}  // namespace korvane::exec
