/*
 * Column storage. Unboxed kinds keep one 64-bit word per row in `raw_`, while String and Generic
 * keep whole Values in `values_`, and `size_` counts the rows. The null flags stay empty until the
 * first null. At that point they are back-filled with zeros for the earlier rows, and from then on
 * every push appends a flag.
 */
#include "exec/value_vector.h"

#include <bit>

namespace korvane::exec {

// All integer widths share Int64 storage and both float widths share Float64; every other kind is
// Generic.
VectorKind vector_kind_of(const LogicalType& type) {
    switch (type.kind()) {
        case LogicalType::Kind::Bool: return VectorKind::Bool;
        case LogicalType::Kind::Int8:
        case LogicalType::Kind::Int16:
        case LogicalType::Kind::Int32:
        case LogicalType::Kind::Int64: return VectorKind::Int64;
        case LogicalType::Kind::Float32:
        case LogicalType::Kind::Float64: return VectorKind::Float64;
        case LogicalType::Kind::String: return VectorKind::String;
        case LogicalType::Kind::Node: return VectorKind::NodeId;
        case LogicalType::Kind::Edge: return VectorKind::EdgeId;
        default: return VectorKind::Generic;
    }
}

ValueVector::ValueVector(LogicalType type, size_t capacity)
    : type_(std::move(type)), kind_(vector_kind_of(type_)) {
    reserve(capacity);
}

void ValueVector::clear() {
    size_ = 0;
    raw_.clear();
    values_.clear();
    // Clearing the flags returns a reused column to the state with no flag array.
    nulls_.clear();
}

void ValueVector::reserve(size_t capacity) {
    if (boxed_kind()) {
        values_.reserve(capacity);
    } else {
        raw_.reserve(capacity);
    }
}

void ValueVector::mark_null_at_end() {
    // Back-fill example: after three non-null rows, a null turns `nulls_` into [0,0,0,1] and
    // `size_` into 4.
    if (nulls_.empty()) nulls_.assign(size_, 0);
    nulls_.push_back(1);
    ++size_;
}

void ValueVector::push_null() {
    if (boxed_kind()) {
        // A null still takes a slot in the storage array so that row indexes stay aligned; String
        // columns hold "" there.
        values_.emplace_back(kind_ == VectorKind::String ? Value("") : Value());
    } else {
        raw_.push_back(0);
    }
    mark_null_at_end();
}

void ValueVector::push_value(const Value& value) {
    if (value.is_null()) {
        push_null();
        return;
    }
    switch (kind_) {
        // A value of the wrong kind stores the default rather than null, so a string pushed into
        // an Int64 column reads back as 0.
        case VectorKind::Bool: push_raw(value.is_bool() && value.bool_unchecked() ? 1 : 0); return;
        case VectorKind::Int64:
            push_raw(value.is_int() ? static_cast<uint64_t>(value.int_unchecked()) : 0);
            return;
        case VectorKind::NodeId:
        case VectorKind::EdgeId:
            // A reference or, from another identifier column, a bare identifier.
            push_raw(value.is_entity() ? value.entity_id_unchecked()
                     : value.is_int()  ? static_cast<uint64_t>(value.int_unchecked())
                                       : 0);
            return;
        case VectorKind::Float64:
            // A float is stored as its bit pattern. An integer pushed here is not converted and
            // stores 0.0.
            push_raw(std::bit_cast<uint64_t>(value.is_float() ? value.float_unchecked() : 0.0));
            return;
        case VectorKind::String: values_.push_back(value.is_string() ? value : Value("")); break;
        case VectorKind::Generic: values_.push_back(value); break;
    }
    // Boxed kinds break out of the switch to add their flag and count here, while unboxed kinds
    // return because `push_raw` already did both.
    if (!nulls_.empty()) nulls_.push_back(0);
    ++size_;
}

void ValueVector::push_from(const ValueVector& source, size_t row) {
    // A null source row stays null whatever the two storage kinds are.
    if (source.is_null(row)) {
        push_null();
    } else if (source.boxed_kind()) {
        push_value(source.values_[row]);
    } else if (source.kind_ == kind_) {
        push_raw(source.raw_[row]);
    } else {
        // Different unboxed kinds go through a Value and `push_value`'s rules, so an Int64 row
        // copied into a Float64 column stores 0.0.
        push_value(*source.get_value(row));
    }
}

std::optional<Value> ValueVector::get_value(size_t row) const {
    // A row past the end gives nothing, while a null row gives a null Value.
    if (row >= size_) return std::nullopt;
    if (is_null(row)) return Value();
    switch (kind_) {
        case VectorKind::Bool: return Value(raw_[row] != 0);
        case VectorKind::Int64:
        case VectorKind::NodeId:
        // Identifiers read back as plain integers, not as entity references.
        case VectorKind::EdgeId: return Value(static_cast<int64_t>(raw_[row]));
        case VectorKind::Float64: return Value(std::bit_cast<double>(raw_[row]));
        case VectorKind::String:
        case VectorKind::Generic: return values_[row];
    }
    return std::nullopt;
}

}  // namespace korvane::exec
