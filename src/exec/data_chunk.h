// DataChunk: one batch of rows exchanged between operators: equally long columns plus an
// optional selection of live rows (16-bit positions, so filtering copies no column data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/logical_type.h"
#include "exec/value_vector.h"

namespace korvane::exec {

// Rows per chunk produced by scans, expands and every operator that builds fresh chunks.
inline constexpr size_t kChunkCapacity = 2048;

class DataChunk {
public:
    DataChunk() = default;
    explicit DataChunk(const std::vector<LogicalType>& types, size_t capacity = kChunkCapacity);

    // Gives the chunk these column types and no rows (buffers are kept for reuse).
    void reset(const std::vector<LogicalType>& types, size_t capacity = kChunkCapacity);
    // Drops the rows and the selection, keeping the columns' types.
    void clear();

    size_t column_count() const { return columns_.size(); }
    ValueVector& column(size_t i) { return columns_[i]; }
    const ValueVector& column(size_t i) const { return columns_[i]; }
    std::vector<ValueVector>& columns() { return columns_; }

    // Physical rows written.
    size_t count() const { return count_; }
    void set_count(size_t count) { count_ = count; }
    // Live rows: the selection's length, or every physical row.
    size_t row_count() const { return has_selection_ ? selection_.size() : count_; }
    // Physical position of the i-th live row.
    size_t row(size_t i) const { return has_selection_ ? selection_[i] : i; }

    bool has_selection() const { return has_selection_; }
    void set_selection(std::vector<uint16_t> selection) {
        selection_ = std::move(selection);
        has_selection_ = true;
    }
    const std::vector<uint16_t>& selection() const { return selection_; }

    // Appends physical row `row` of `source` (same column types) as a new physical row.
    void append_row(const DataChunk& source, size_t row);

private:
    std::vector<ValueVector> columns_;
    std::vector<uint16_t> selection_;
    bool has_selection_ = false;
    size_t count_ = 0;
};

}  // namespace korvane::exec
