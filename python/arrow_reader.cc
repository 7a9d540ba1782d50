/*
 * Decodes imported Arrow columns, passed as C data interface arrays, into engine values one row at
 * a time. The constructor maps the schema's format string to a Kind, plus a scale for timestamps,
 * and throws ImportInputError for formats it cannot store. Every accessor then dispatches on that
 * Kind. Buffers are indexed by array offset plus row: buffer 0 is the validity bitmap, buffer 1
 * holds the values or offsets, and buffer 2 holds the text data. Errors name the row, counted from
 * the row base, and the column.
 */
#include "arrow_reader.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace korvane::python {
namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;

// Least-significant-bit-first read: index 10 tests bit 2 of byte 1.
bool bit(const void* bits, int64_t index) {
    return (static_cast<const uint8_t*>(bits)[index / 8] >> (index % 8)) & 1;
}

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Exact formats are matched from the table. Timestamps take the form ts<unit>:<zone>, and any zone
// suffix is accepted. scale is written only for timestamps: 1'000'000 for seconds, 1000 for
// milliseconds, 1 for microseconds, and -1000 for nanoseconds, where the negative sign means
// divide.
std::optional<ArrowColumnReader::Kind> kind_of(const std::string& format, int64_t& scale) {
    using Kind = ArrowColumnReader::Kind;
    static const std::pair<std::string_view, Kind> kinds[] = {
        {"c", Kind::Int8},    {"C", Kind::UInt8},   {"s", Kind::Int16},   {"S", Kind::UInt16},
        {"i", Kind::Int32},   {"I", Kind::UInt32},  {"l", Kind::Int64},   {"L", Kind::UInt64},
        {"f", Kind::Float32}, {"g", Kind::Float64}, {"b", Kind::Bool},    {"u", Kind::Text32},
        {"U", Kind::Text64},  {"z", Kind::Bytes32}, {"Z", Kind::Bytes64}, {"n", Kind::Null},
        {"tdD", Kind::Date32}, {"tdm", Kind::Date64}};
    for (const auto& [text, kind] : kinds) {
        if (format == text) return kind;
    }
    if (format.size() >= 4 && starts_with(format, "ts") && format[3] == ':') {
        switch (format[2]) {
            case 's': scale = 1'000'000; return Kind::Timestamp;
            case 'm': scale = 1000; return Kind::Timestamp;
            case 'u': scale = 1; return Kind::Timestamp;
            case 'n': scale = -1000; return Kind::Timestamp;
        }
    }
    return std::nullopt;
}

}  // namespace

ArrowColumnReader::ArrowColumnReader(const ArrowSchema& schema, const ArrowArray& array,
                                     std::string column)
    : array_(array), format_(schema.format ? schema.format : ""), column_(std::move(column)),
      row_base_(0) {
    auto kind = kind_of(format_, timestamp_scale_);
    if (!kind) {
        throw ImportInputError("Column '" + column_ + "' has Arrow type '" + format_ +
                               "', which cannot be stored");
    }
    kind_ = *kind;
}

std::string ArrowColumnReader::where(int64_t row) const {
    return "Row " + std::to_string(row_base_ + row) + ", column '" + column_ + "': ";
}

bool ArrowColumnReader::is_null(int64_t row) const {
    if (kind_ == Kind::Null) return true;
    // A zero null count or an absent bitmap both mean every row is valid. The offset is added
    // because the bitmap covers the parent buffer from its start.
    if (array_.null_count == 0 || !array_.buffers[0]) return false;
    return !bit(array_.buffers[0], array_.offset + row);
}

template <typename T>
T ArrowColumnReader::fixed(int64_t row) const {
    T value;
    // memcpy avoids an unaligned read, since the buffer plus offset need not be aligned for T.
    std::memcpy(&value, static_cast<const T*>(array_.buffers[1]) + array_.offset + row, sizeof(T));
    return value;
}

int64_t ArrowColumnReader::integer(int64_t row) const {
    switch (kind_) {
        case Kind::Int8: return fixed<int8_t>(row);
        case Kind::UInt8: return fixed<uint8_t>(row);
        case Kind::Int16: return fixed<int16_t>(row);
        case Kind::UInt16: return fixed<uint16_t>(row);
        case Kind::Int32: return fixed<int32_t>(row);
        case Kind::UInt32: return fixed<uint32_t>(row);
        case Kind::Int64: return fixed<int64_t>(row);
        case Kind::UInt64: {
            uint64_t value = fixed<uint64_t>(row);
            // Values above the int64 maximum, e.g. 2^63, fail here instead of wrapping to a
            // negative number.
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                throw ImportInputError(where(row) + std::to_string(value) +
                                       " is outside the signed 64-bit range");
            }
            return static_cast<int64_t>(value);
        }
        default: break;
    }
    throw ImportInputError(where(row) + "expected an integer column, found Arrow type '" +
                           format_ + "'");
}

const int64_t* ArrowColumnReader::int64_values() const {
    // Only a null-free Int64 column gives a direct pointer. Otherwise it returns nullptr, and
    // callers fall back to reading row by row.
    if (kind_ != Kind::Int64 || (array_.null_count != 0 && array_.buffers[0])) return nullptr;
    return static_cast<const int64_t*>(array_.buffers[1]) + array_.offset;
}

std::string_view ArrowColumnReader::text(int64_t row) const {
    const char* data = static_cast<const char*>(array_.buffers[2]);
    int64_t index = array_.offset + row;
    if (kind_ == Kind::Text32 || kind_ == Kind::Bytes32) {
        const auto* offsets = static_cast<const int32_t*>(array_.buffers[1]);
        // Offsets index the data buffer: with offsets 0, 2, 5, row 1 is bytes 2 to 4.
        return {data + offsets[index], static_cast<size_t>(offsets[index + 1] - offsets[index])};
    }
    if (kind_ == Kind::Text64 || kind_ == Kind::Bytes64) {
        const auto* offsets = static_cast<const int64_t*>(array_.buffers[1]);
        return {data + offsets[index], static_cast<size_t>(offsets[index + 1] - offsets[index])};
    }
    throw ImportInputError(where(row) + "expected a string column, found Arrow type '" +
                           format_ + "'");
}

int64_t ArrowColumnReader::timestamp_micros(int64_t row) const {
    // Date32 counts days and Date64 milliseconds, so day 1 becomes 86,400,000,000 micros.
    if (kind_ == Kind::Date32) return int64_t{fixed<int32_t>(row)} * kMicrosPerDay;
    if (kind_ == Kind::Date64) return fixed<int64_t>(row) * 1000;
    int64_t raw = fixed<int64_t>(row);
    // Nanoseconds are cut toward zero, as datetimes from Python are.
    return timestamp_scale_ < 0 ? raw / -timestamp_scale_ : raw * timestamp_scale_;
}

Value ArrowColumnReader::value(int64_t row) const {
    // Nulls are checked first, so the switch only sees valid rows.
    if (is_null(row)) return Value();
    switch (kind_) {
        case Kind::Float32: return Value(static_cast<double>(fixed<float>(row)));
        case Kind::Float64: return Value(fixed<double>(row));
        case Kind::Bool: return Value(bit(array_.buffers[1], array_.offset + row));
        case Kind::Text32:
        case Kind::Text64: return Value(text(row));
        case Kind::Bytes32:
        case Kind::Bytes64: return Value::bytes(text(row));
        case Kind::Timestamp:
        case Kind::Date32:
        case Kind::Date64: return Value(Timestamp{timestamp_micros(row)});
        case Kind::Null: return Value();
        // Covers the eight integer kinds through integer(), which throws for a UInt64 above the
        // signed range.
        default: return Value(integer(row));
    }
}

}  // namespace korvane::python
