// Approximate bytes of the rows a chunk holds, for the operators that keep chunks or rows and
// reserve them against the query's memory budget (common/query_memory.h).
#pragma once

#include <cstdint>

#include "common/query_memory.h"
#include "exec/data_chunk.h"

namespace korvane::exec {

// The live rows only: a chunk kept whole still holds its filtered rows, but those are at most
// one chunk's capacity.
inline uint64_t approximate_row_size(const DataChunk& chunk, size_t row) {
    uint64_t bytes = 0;
    for (size_t c = 0; c < chunk.column_count(); ++c) {
        const ValueVector& column = chunk.column(c);
        const bool boxed = column.kind() == VectorKind::String || column.kind() == VectorKind::Generic;
        if (boxed && row < column.size()) {
            bytes += approximate_size(column.boxed(row));
        } else {
            bytes += sizeof(uint64_t);
        }
    }
    return bytes;
}

inline Status reserve_chunk_memory(const DataChunk& chunk) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < chunk.row_count(); ++i) bytes += approximate_row_size(chunk, chunk.row(i));
    return reserve_query_memory(bytes);
}

}  // namespace korvane::exec
