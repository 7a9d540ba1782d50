// ValueVector: one column of a DataChunk. Booleans, integers, floats and entity identifiers
// are stored unboxed (8 bytes a row, no allocation); strings and every other kind as whole
// Values. Nulls live in a separate flag array that exists only once a null was pushed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/logical_type.h"
#include "common/value.h"

namespace korvane::exec {

enum class VectorKind : uint8_t { Bool, Int64, Float64, String, NodeId, EdgeId, Generic };

// The storage kind chosen for a logical type.
VectorKind vector_kind_of(const LogicalType& type);

class ValueVector {
public:
    explicit ValueVector(LogicalType type = LogicalType::Kind::Any, size_t capacity = 0);

    const LogicalType& type() const { return type_; }
    VectorKind kind() const { return kind_; }
    bool is_entity() const { return kind_ == VectorKind::NodeId || kind_ == VectorKind::EdgeId; }
    size_t size() const { return size_; }

    void clear();
    void reserve(size_t capacity);

    // Appends one row. A value that does not suit the storage kind stores the kind's default
    // (false, 0, 0.0, ""); identifier columns take references and integers as identifiers.
    void push_value(const Value& value);
    void push_null();
    // Appends an identifier or raw integer without boxing (identifier and Int64 kinds only).
    void push_raw(uint64_t raw) {
        raw_.push_back(raw);
        if (!nulls_.empty()) nulls_.push_back(0);
        ++size_;
    }
    // Appends row `row` of `source`, which has the same storage kind.
    void push_from(const ValueVector& source, size_t row);

    bool is_null(size_t row) const { return !nulls_.empty() && nulls_[row]; }
    // The value at a row (identifiers read back as integers); nothing beyond the end.
    std::optional<Value> get_value(size_t row) const;
    // Unchecked raw word of an unboxed row (identifier, integer, bit pattern of a float).
    uint64_t raw(size_t row) const { return raw_[row]; }
    const Value& boxed(size_t row) const { return values_[row]; }
    // The identifier at a non-null row of an identifier column.
    std::optional<uint64_t> get_id(size_t row) const {
        if (!is_entity() || row >= size_ || is_null(row)) return std::nullopt;
        return raw_[row];
    }

private:
    void mark_null_at_end();
    bool boxed_kind() const { return kind_ == VectorKind::String || kind_ == VectorKind::Generic; }

    LogicalType type_;
    VectorKind kind_;
    size_t size_ = 0;
    std::vector<uint64_t> raw_;
    std::vector<Value> values_;
    std::vector<uint8_t> nulls_;  // empty while no row is null; else one flag per row
};

}  // namespace korvane::exec
