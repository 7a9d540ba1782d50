#include "exec/key_encoder.h"

#include <bit>
#include <cstring>

namespace korvane::exec {

namespace {

void append_word(std::string& key, uint64_t word) {
    char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    key.append(bytes, sizeof word);
}

void append_text(std::string& key, char tag, std::string_view text) {
    key.push_back(tag);
    append_word(key, text.size());
    key.append(text);
}

}  // namespace

void append_key(std::string& key, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: key.push_back('N'); return;
        case Value::Kind::Bool: key.push_back(value.bool_unchecked() ? 'T' : 'F'); return;
        case Value::Kind::Int64:
            key.push_back('I');
            append_word(key, static_cast<uint64_t>(value.int_unchecked()));
            return;
        case Value::Kind::Float64:
            key.push_back('D');
            append_word(key, std::bit_cast<uint64_t>(value.float_unchecked()));
            return;
        case Value::Kind::String: append_text(key, 'S', value.text_unchecked()); return;
        default: append_text(key, 'O', value.debug_text()); return;
    }
}

Value group_key_value(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
        case Value::Kind::Bool:
        case Value::Kind::Int64:
        case Value::Kind::Float64:
        case Value::Kind::String: return value;
        default: return Value(value.debug_text());
    }
}

}  // namespace korvane::exec
