// Primitive encodings of the log: variable-length unsigned integers, zig-zag signed integers,
// UTF-8 text, byte strings and Values. Multi-byte fixed-width numbers are little-endian.
//
// Unsigned form: 0..250 as one byte; otherwise a marker byte (251, 252, 253) followed by the
// value in 2, 4 or 8 bytes. Writers use the shortest form; readers accept any form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/shared_text.h"
#include "common/value.h"

namespace korvane::wal {

// Deepest nesting of lists and maps inside one Value; bounds recursion on file input.
inline constexpr int kMaxValueDepth = 256;

// Appends encodings to a byte string.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    // Inline: the log's writer calls these several times for every record.
    void put_byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void put_fixed32(uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
    void put_fixed64(uint64_t v) { out_.append(reinterpret_cast<const char*>(&v), 8); }
    void put_unsigned(uint64_t v) {
        if (v <= kMaxOneByteUnsigned) {
            put_byte(static_cast<uint8_t>(v));
        } else {
            put_wide_unsigned(v);
        }
    }
    void put_signed(int64_t v) {
        put_unsigned((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
    }
    void put_text(std::string_view text) {
        put_unsigned(text.size());
        out_.append(text);
    }
    // Fails with Serialization when lists and maps nest deeper than kMaxValueDepth.
    Status put_value(const Value& value);

private:
    static constexpr uint64_t kMaxOneByteUnsigned = 250;
    void put_wide_unsigned(uint64_t v);
    Status put_value_at(const Value& value, int depth);
    std::string& out_;
};

// Reads encodings from a byte range; every read fails with Serialization on bad input.
class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}

    size_t remaining() const { return in_.size() - pos_; }
    Result<uint8_t> byte();
    Result<uint64_t> unsigned_int();
    Result<int64_t> signed_int();
    // Text must be valid UTF-8.
    Result<SharedText> text();
    Result<Value> value();

private:
    Result<std::string_view> take(size_t n);
    Result<uint64_t> fixed(size_t width);
    Result<Value> value_at(int depth);
    Result<Value> list_value(int depth);
    Result<Value> map_value(int depth);

    std::string_view in_;
    size_t pos_ = 0;
};

uint32_t load_fixed32(const char* p);
bool is_valid_utf8(std::string_view text);

}  // namespace korvane::wal
