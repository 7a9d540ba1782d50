// ArrowColumnReader: reads one imported Arrow array (C data interface) value by value, as ids,
// texts or engine values. The array stays owned by its producer; the reader only borrows it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "arrow_c_data.h"
#include "common/value.h"

namespace korvane::python {

// Bad import input; the message names the row and the column. Raised as ValueError.
struct ImportInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ArrowColumnReader {
public:
    enum class Kind : uint8_t {
        Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64, Bool,
        Text32, Text64, Bytes32, Bytes64, Null, Timestamp, Date32, Date64
    };

    ArrowColumnReader(const ArrowSchema& schema, const ArrowArray& array, std::string column);

    // Row numbers in messages count from `base` (the rows of earlier batches).
    void set_row_base(int64_t base) { row_base_ = base; }
    int64_t length() const { return array_.length; }
    const std::string& column() const { return column_; }
    bool is_null(int64_t row) const;
    bool is_integer() const { return kind_ <= Kind::UInt64; }
    bool is_text() const { return kind_ == Kind::Text32 || kind_ == Kind::Text64; }
    // The row's integer; fails for a value outside the signed 64-bit range.
    int64_t integer(int64_t row) const;
    std::string_view text(int64_t row) const;
    // The values of a 64-bit integer column without nulls, from its first row; else null.
    const int64_t* int64_values() const;
    // The row's value as stored (Null for a null).
    Value value(int64_t row) const;
    // "Row {row}, column '{column}': " for messages.
    std::string where(int64_t row) const;

private:
    template <typename T>
    T fixed(int64_t row) const;
    int64_t timestamp_micros(int64_t row) const;

    const ArrowArray& array_;
    std::string format_;
    Kind kind_;
    int64_t timestamp_scale_ = 1;  // microseconds per unit, or -1000 for nanoseconds
    std::string column_;
    int64_t row_base_;
};

}  // namespace korvane::python
