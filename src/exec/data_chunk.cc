/*
 * Implements DataChunk construction, type-aware reset that reuses column buffers when the types
 * match, clearing, and appending rows copied from another chunk.
 */
#include "exec/data_chunk.h"

namespace korvane::exec {

DataChunk::DataChunk(const std::vector<LogicalType>& types, size_t capacity) {
    reset(types, capacity);
}

void DataChunk::reset(const std::vector<LogicalType>& types, size_t capacity) {
    // With the same types, only rows and selection are dropped; otherwise the columns are rebuilt
    // at the given capacity.
    bool same = columns_.size() == types.size();
    for (size_t i = 0; same && i < types.size(); ++i) same = columns_[i].type() == types[i];
    if (same) {
        clear();
        return;
    }
    columns_.clear();
    columns_.reserve(types.size());
    for (const auto& type : types) columns_.emplace_back(type, capacity);
    selection_.clear();
    has_selection_ = false;
    count_ = 0;
}

void DataChunk::clear() {
    for (auto& column : columns_) column.clear();
    selection_.clear();
    has_selection_ = false;
    count_ = 0;
}

void DataChunk::append_row(const DataChunk& source, size_t row) {
    // Copies up to the smaller of the two column counts.
    for (size_t c = 0; c < columns_.size() && c < source.columns_.size(); ++c) {
        columns_[c].push_from(source.columns_[c], row);
    }
    // The row is added physically; an existing selection is not extended to it.
    ++count_;
}

}  // namespace korvane::exec
