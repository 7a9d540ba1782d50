#include "exec/key_encoder.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "common/temporal/temporal_order.h"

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
        case Value::Kind::Float64: {
            const double d = value.float_unchecked();
            if (std::isnan(d)) {
                key.push_back('n');
            } else if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                // An integral float is the integer it equals: 1.0 groups with 1.
                key.push_back('I');
                append_word(key, static_cast<uint64_t>(static_cast<int64_t>(d)));
            } else {
                key.push_back('D');
                append_word(key, std::bit_cast<uint64_t>(d == 0.0 ? 0.0 : d));
            }
            return;
        }
        case Value::Kind::String: append_text(key, 'S', value.text_unchecked()); return;
        case Value::Kind::Bytes: append_text(key, 'B', *value.as_bytes()); return;
        case Value::Kind::Timestamp:
            key.push_back('t');
            append_word(key, static_cast<uint64_t>(value.int_unchecked()));
            return;
        case Value::Kind::Temporal: {
            const TemporalValue& t = value.temporal_unchecked();
            key.push_back('T');
            key.push_back(static_cast<char>(t.type));
            for (int64_t word : equality_key(t).words) append_word(key, static_cast<uint64_t>(word));
            return;
        }
        case Value::Kind::List:
            key.push_back('L');
            append_word(key, value.list_unchecked().size());
            for (const auto& item : value.list_unchecked()) append_key(key, item);
            return;
        case Value::Kind::Path:
            key.push_back('P');
            append_word(key, value.path_unchecked().size());
            for (const auto& item : value.path_unchecked()) append_key(key, item);
            return;
        case Value::Kind::Map:
            key.push_back('M');
            append_word(key, value.map_unchecked().size());
            for (const auto& [name, item] : value.map_unchecked()) {
                append_text(key, 'K', name.name());
                append_key(key, item);
            }
            return;
    }
}

}  // namespace korvane::exec
