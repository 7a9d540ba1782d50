/*
 * Turns values into byte strings for comparing keys: each value appends a one-byte tag, then a
 * payload. The payload is a fixed eight-byte word for identifiers, timestamps and non-integral
 * floats, and a varint for integers and lengths. Values read from a column encode ids and numbers
 * inline and send strings and generic cells to the Value overload, so both routes produce the same
 * bytes. Lists, paths and maps prefix their element count and encode each element recursively.
 */
#include "exec/key_encoder.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "common/temporal/temporal_order.h"

namespace korvane::exec {

namespace {

// Copies the word's bytes in machine order; the fixed width keeps the boundary of the next key
// part clear.
void append_word(std::string& key, uint64_t word) {
    char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    key.append(bytes, sizeof word);
}

// LEB128, 7 bits a byte: self-delimiting, so a composite key stays unambiguous, and short, so
// keys of a few small values fit std::string's inline buffer (no allocation per group).
void append_varint(std::string& key, uint64_t v) {
    // Example: 300 appends 0xAC then 0x02, that is, the low seven bits with the continuation bit
    // set, then the remaining bits.
    while (v >= 0x80) {
        key.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    key.push_back(static_cast<char>(v));
}

void append_integer(std::string& key, int64_t n) {
    key.push_back('I');
    // Zigzag mapping keeps small negatives short: 0→0, -1→1, 1→2, -2→3.
    append_varint(key, (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63));
}

void append_text(std::string& key, char tag, std::string_view text) {
    key.push_back(tag);
    // The length prefix keeps ("ab","c") apart from ("a","bc").
    append_varint(key, text.size());
    key.append(text);
}

void append_float(std::string& key, double d) {
    // All NaNs share one tag, so NaN groups with NaN.
    if (std::isnan(d)) {
        key.push_back('n');
    } else if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        // An integral float is the integer it equals: 1.0 groups with 1.
        append_integer(key, static_cast<int64_t>(d));
    } else {
        // Non-integral finite values and infinities keep their exact bit pattern. The magnitude
        // bound above keeps the integer cast within int64 range.
        key.push_back('D');
        append_word(key, std::bit_cast<uint64_t>(d == 0.0 ? 0.0 : d));
    }
}

}  // namespace

void append_key(std::string& key, const ValueVector& column, size_t row) {
    // A row past the column's end encodes like null.
    if (row >= column.size() || column.is_null(row)) {
        key.push_back('N');
        return;
    }
    switch (column.kind()) {
        case VectorKind::Bool: key.push_back(column.raw(row) != 0 ? 'T' : 'F'); return;
        // Integers stored in a column encode exactly like boxed Int64 values.
        case VectorKind::Int64: append_integer(key, static_cast<int64_t>(column.raw(row))); return;
        // As the references the identifiers stand for, which a column of values may hold.
        case VectorKind::NodeId:
        case VectorKind::EdgeId:
            key.push_back(column.kind() == VectorKind::NodeId ? 'n' : 'e');
            append_word(key, column.raw(row));
            return;
        // Column floats follow the boxed-float rules, so 2.0 in a column matches a boxed 2.
        case VectorKind::Float64: append_float(key, std::bit_cast<double>(column.raw(row))); return;
        case VectorKind::String:
        // Boxed cells reuse the Value encoder.
        case VectorKind::Generic: append_key(key, column.boxed(row)); return;
    }
}

void append_key(std::string& key, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: key.push_back('N'); return;
        case Value::Kind::Bool: key.push_back(value.bool_unchecked() ? 'T' : 'F'); return;
        case Value::Kind::Int64: append_integer(key, value.int_unchecked()); return;
        case Value::Kind::Float64: append_float(key, value.float_unchecked()); return;
        case Value::Kind::String: append_text(key, 'S', value.text_unchecked()); return;
        case Value::Kind::Bytes: append_text(key, 'B', *value.as_bytes()); return;
        case Value::Kind::Timestamp:
            key.push_back('t');
            // Timestamps keep their full 64-bit value as a fixed word.
            append_word(key, static_cast<uint64_t>(value.int_unchecked()));
            return;
        case Value::Kind::Node:
        case Value::Kind::Edge:
            key.push_back(value.is_node() ? 'n' : 'e');
            append_word(key, value.entity_id_unchecked());
            return;
        case Value::Kind::Temporal: {
            const TemporalValue& t = value.temporal_unchecked();
            key.push_back('T');
            // The temporal type byte follows the tag, so equal equality words of different
            // temporal types stay apart.
            key.push_back(static_cast<char>(t.type));
            for (int64_t word : equality_key(t).words) append_word(key, static_cast<uint64_t>(word));
            return;
        }
        case Value::Kind::List:
            // The length prefix keeps element boundaries of nested lists and paths unambiguous.
            key.push_back('L');
            append_varint(key, value.list_unchecked().size());
            for (const auto& item : value.list_unchecked()) append_key(key, item);
            return;
        case Value::Kind::Path:
            key.push_back('P');
            append_varint(key, value.path_unchecked().size());
            for (const auto& item : value.path_unchecked()) append_key(key, item);
            return;
        case Value::Kind::Map:
            key.push_back('M');
            append_varint(key, value.map_unchecked().size());
            // Entries are encoded in the map's own iteration order, with each name tagged 'K' and
            // length-prefixed before its value.
            for (const auto& [name, item] : value.map_unchecked()) {
                append_text(key, 'K', name.name());
                append_key(key, item);
            }
            return;
    }
}

}  // namespace korvane::exec
