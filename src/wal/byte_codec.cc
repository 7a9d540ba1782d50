// Primitive encodings of the log: integers, text and Values.
#include "wal/byte_codec.h"

#include <bit>
#include <cstring>
#include <string>

#include "wal/temporal_codec.h"

namespace korvane::wal {
namespace {

constexpr uint8_t kMarker2 = 251;
constexpr uint8_t kMarker4 = 252;
constexpr uint8_t kMarker8 = 253;

// Fixed-width fields are copied to and from native integers with memcpy, so the bytes on disk
// match the stated format only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the log format is little-endian");

// Reports `wanted` as the full count the read asked for, not the shortfall: asking for 8 bytes
// with 3 left says 8.
std::unexpected<Error> truncated(size_t wanted) {
    return fail(Error::serialization("unexpected end of data: " + std::to_string(wanted) +
                                     " more bytes needed"));
}

// Inverts put_signed's zig-zag form, where the low bit carries the sign: 4 gives 2, 3 gives 1 ^ -1
// = -2, and 1 gives -1.
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

// Length of the UTF-8 sequence led by `lead`, 0 when `lead` cannot start one.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form of an
    // ASCII character, and 0xF5 and above would go past U+10FFFF; continuation bytes 0x80..0xBF
    // also give 0.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

// Copying into a local reads a pointer of any alignment without undefined behaviour; the value is
// little-endian by the assert above.
uint32_t load_fixed32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int len = sequence_length(s[i]);
        // A sequence that would run past the end fails here before any continuation byte is read,
        // so s[i + 1] in the checks below is always in range.
        if (len == 0 || i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        // Reject overlong three/four-byte forms, surrogates and code points above U+10FFFF.
        if (s[i] == 0xE0 && s[i + 1] < 0xA0) return false;
        // Example: ED A0 80 would encode U+D800, a UTF-16 surrogate, so a second byte above 0x9F
        // is refused.
        if (s[i] == 0xED && s[i + 1] > 0x9F) return false;
        if (s[i] == 0xF0 && s[i + 1] < 0x90) return false;
        if (s[i] == 0xF4 && s[i + 1] > 0x8F) return false;
        i += len;
    }
    return true;
}

// ---- ByteWriter -------------------------------------------------------------------------------

void ByteWriter::put_wide_unsigned(uint64_t v) {
    // Values 251..65535 take marker 251 plus two bytes, so 300 becomes 251, 0x2C, 0x01;
    // put_unsigned has already handled 0..250.
    if (v <= UINT16_MAX) {
        put_byte(kMarker2);
        uint16_t w = static_cast<uint16_t>(v);
        out_.append(reinterpret_cast<const char*>(&w), 2);
    } else if (v <= UINT32_MAX) {
        put_byte(kMarker4);
        put_fixed32(static_cast<uint32_t>(v));
    } else {
        put_byte(kMarker8);
        put_fixed64(v);
    }
}

Status ByteWriter::put_value(const Value& value) { return put_value_at(value, 0); }

Status ByteWriter::put_value_at(const Value& value, int depth) {
    // Depth 0 is the top-level value, so up to 257 nested levels are accepted;
    // ByteReader::value_at checks the same bound.
    if (depth > kMaxValueDepth) {
        return fail(Error::serialization("value nested too deeply"));
    }
    // The tag is appended before the kind is checked, so when a Path, Node or Edge is refused, the
    // tag and any bytes written before it stay in out_.
    put_byte(static_cast<uint8_t>(value.kind()));
    switch (value.kind()) {
        case Value::Kind::Null: return {};
        case Value::Kind::Bool: put_byte(value.bool_unchecked() ? 1 : 0); return {};
        case Value::Kind::Int64:
        // Both kinds share the zig-zag integer form; only the tag tells them apart when reading.
        case Value::Kind::Timestamp: put_signed(value.int_unchecked()); return {};
        case Value::Kind::Float64:
            // bit_cast keeps every bit, so -0.0 and NaN payloads survive the round trip.
            put_fixed64(std::bit_cast<uint64_t>(value.float_unchecked()));
            return {};
        case Value::Kind::String:
        case Value::Kind::Bytes: put_text(value.text_unchecked()); return {};
        case Value::Kind::List:
            put_unsigned(value.list_unchecked().size());
            for (const Value& item : value.list_unchecked()) {
                if (auto st = put_value_at(item, depth + 1); !st) return st;
            }
            return {};
        case Value::Kind::Map:
            // Entries are kept in ascending key order, which is the order on disk.
            put_unsigned(value.map_unchecked().size());
            for (const auto& [key, item] : value.map_unchecked()) {
                // Only the key's name is stored; map_value rebuilds a PropertyKey from it.
                put_text(key.name());
                if (auto st = put_value_at(item, depth + 1); !st) return st;
            }
            return {};
        case Value::Kind::Path: return fail(Error::serialization("a path cannot be stored"));
        case Value::Kind::Node:
        case Value::Kind::Edge:
            return fail(Error::serialization("a node or an edge cannot be stored"));
        case Value::Kind::Temporal: put_temporal(*this, value.temporal_unchecked()); return {};
    }
    return fail(Error::serialization("unknown value kind"));
}

// ---- ByteReader -------------------------------------------------------------------------------

Result<std::string_view> ByteReader::take(size_t n) {
    // The returned view points into the input given to the constructor and is valid only as long
    // as that input is.
    if (remaining() < n) return truncated(n);
    std::string_view bytes = in_.substr(pos_, n);
    pos_ += n;
    return bytes;
}

Result<uint64_t> ByteReader::fixed(size_t width) {
    auto bytes = take(width);
    if (!bytes) return fail(bytes.error());
    // Each width its own fixed-size copy: a plain load instead of a call to memcpy.
    switch (width) {
        case 2: {
            uint16_t v;
            std::memcpy(&v, bytes->data(), 2);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, bytes->data(), 4);
            return v;
        }
        case 8: {
            uint64_t v;
            std::memcpy(&v, bytes->data(), 8);
            return v;
        }
        default: {
            uint64_t v = 0;
            std::memcpy(&v, bytes->data(), width);
            return v;
        }
    }
}

Result<uint8_t> ByteReader::byte() {
    if (remaining() < 1) return truncated(1);
    return static_cast<uint8_t>(in_[pos_++]);
}

Result<uint64_t> ByteReader::unsigned_int() {
    auto first = byte();
    if (!first) return fail(first.error());
    // Readers accept forms that are not the shortest: 251, 5, 0 decodes to 5, just as the single
    // byte 5 does.
    switch (*first) {
        case kMarker2: return fixed(2);
        case kMarker4: return fixed(4);
        case kMarker8: return fixed(8);
        case 254:
        case 255:
            return fail(Error::serialization(
                "invalid variable-length integer marker " + std::to_string(*first)));
        default: return *first;
    }
}

Result<int64_t> ByteReader::signed_int() {
    auto u = unsigned_int();
    if (!u) return fail(u.error());
    return unzigzag(*u);
}

Result<SharedText> ByteReader::text() {
    auto len = unsigned_int();
    if (!len) return fail(len.error());
    // A length larger than what is left fails in take() before anything is copied, so a forged
    // length cannot cause a large allocation.
    auto bytes = take(*len);
    if (!bytes) return fail(bytes.error());
    // Only String passes through this check; the Bytes case reads its payload with take() and
    // accepts any bytes.
    if (!is_valid_utf8(*bytes)) return fail(Error::serialization("text is not valid UTF-8"));
    return SharedText(*bytes);
}

Result<Value> ByteReader::value() { return value_at(0); }

Result<Value> ByteReader::value_at(int depth) {
    if (depth > kMaxValueDepth) return fail(Error::serialization("value nested too deeply"));
    auto tag = byte();
    if (!tag) return fail(tag.error());
    // A tag that matches no enumerator falls through the switch to the error below.
    switch (static_cast<Value::Kind>(*tag)) {
        case Value::Kind::Null: return Value();
        case Value::Kind::Bool: {
            auto b = byte();
            if (!b) return fail(b.error());
            if (*b > 1) {
                return fail(Error::serialization("invalid boolean byte " + std::to_string(*b)));
            }
            return Value(*b == 1);
        }
        case Value::Kind::Int64: {
            auto v = signed_int();
            if (!v) return fail(v.error());
            return Value(*v);
        }
        case Value::Kind::Float64: {
            auto bits = fixed(8);
            if (!bits) return fail(bits.error());
            return Value(std::bit_cast<double>(*bits));
        }
        case Value::Kind::String: {
            auto t = text();
            if (!t) return fail(t.error());
            return Value(std::move(*t));
        }
        case Value::Kind::Bytes: {
            auto len = unsigned_int();
            if (!len) return fail(len.error());
            auto raw = take(*len);
            if (!raw) return fail(raw.error());
            return Value::bytes(*raw);
        }
        case Value::Kind::Timestamp: {
            auto v = signed_int();
            if (!v) return fail(v.error());
            return Value(Timestamp{*v});
        }
        case Value::Kind::List: return list_value(depth);
        case Value::Kind::Map: return map_value(depth);
        case Value::Kind::Temporal: return read_temporal(*this);
        case Value::Kind::Path:
        case Value::Kind::Node:
        case Value::Kind::Edge: break;  // never written
    }
    return fail(Error::serialization("invalid value tag " + std::to_string(*tag)));
}

Result<Value> ByteReader::list_value(int depth) {
    auto count = unsigned_int();
    if (!count) return fail(count.error());
    ValueList items;
    // Every element takes at least one byte, so a forged count cannot force a huge allocation.
    items.reserve(std::min<uint64_t>(*count, remaining()));
    for (uint64_t i = 0; i < *count; ++i) {
        auto item = value_at(depth + 1);
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
    }
    return Value::list(std::move(items));
}

Result<Value> ByteReader::map_value(int depth) {
    auto count = unsigned_int();
    if (!count) return fail(count.error());
    ValueMap entries;
    // Each entry needs at least two bytes, a key length and a value tag, so a count of 1000 with
    // 10 bytes left reserves only 5.
    entries.reserve(std::min<uint64_t>(*count, remaining() / 2));
    for (uint64_t i = 0; i < *count; ++i) {
        auto key = text();
        if (!key) return fail(key.error());
        auto item = value_at(depth + 1);
        if (!item) return fail(item.error());
        entries.emplace_back(PropertyKey(std::move(*key)), std::move(*item));
    }
    return Value::map(std::move(entries));
}

}  // namespace korvane::wal
