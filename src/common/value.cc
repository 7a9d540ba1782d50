/*
 * Implements Value's factories, its reference-counted copy, move and destruction over the tagged
 * union, typed reads, equality and debug text. List, Path, Map and Temporal payloads sit in heap
 * reps whose atomic count starts at 1. Copies share the rep and raise the count, and destroy frees
 * it when the last holder goes. String and Bytes delegate sharing to SharedText. The kind tag
 * alone decides which union member is live, and every path that changes it keeps that member
 * constructed or destroyed to match.
 */
#include "common/value.h"

#include "common/temporal/temporal_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

namespace korvane {

// Bytes share the String representation and differ only in the tag.
Value Value::bytes(std::string_view raw) {
    Value v{SharedText(raw)};
    v.kind_ = Kind::Bytes;
    return v;
}

Value Value::list(ValueList items) {
    Value v;
    v.kind_ = Kind::List;
    v.list_ = new ListRep{};
    v.list_->items = std::move(items);
    return v;
}

// Each identifier becomes an Int64 Value; the list rep is reused and only the tag changes to Path.
Value Value::path(std::vector<int64_t> alternating) {
    ValueList items(alternating.begin(), alternating.end());
    Value v = list(std::move(items));
    v.kind_ = Kind::Path;
    return v;
}

Value Value::temporal(TemporalValue value) {
    Value v;
    v.kind_ = Kind::Temporal;
    v.temporal_ = new TemporalRep{};
    v.temporal_->value = std::move(value);
    return v;
}

Value Value::map(ValueMap entries) {
    // Stable sort keeps the given order among equal keys; the last of each run wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // For example, [(b,1),(a,2),(b,3)] sorts to [(a,2),(b,1),(b,3)] and collapses to
    // [(a,2),(b,3)], keeping the map sorted with unique keys.
    ValueMap unique;
    unique.reserve(entries.size());
    for (auto& entry : entries) {
        if (!unique.empty() && unique.back().first == entry.first) {
            unique.back().second = std::move(entry.second);
        } else {
            unique.push_back(std::move(entry));
        }
    }
    Value v;
    v.kind_ = Kind::Map;
    v.map_ = new MapRep{};
    v.map_->entries = std::move(unique);
    return v;
}

// Expects a target with no live payload; the constructor and the move assignment path call it
// before any union member exists.
void Value::copy_from(const Value& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
        case Kind::String:
        case Kind::Bytes:
            // Placement new is needed because the union member is raw storage until constructed.
            new (&text_) SharedText(other.text_);
            break;
        case Kind::List:
        case Kind::Path:
            list_ = other.list_;
            // A relaxed increment suffices because the source already holds a reference that keeps
            // the rep alive.
            list_->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        case Kind::Map:
            map_ = other.map_;
            map_->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        case Kind::Temporal:
            temporal_ = other.temporal_;
            temporal_->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            int_ = other.int_;
    }
}

// Ownership of a rep passes over without touching its count.
void Value::move_from(Value&& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
        case Kind::String:
        case Kind::Bytes:
            new (&text_) SharedText(std::move(other.text_));
            // The moved-from text is destroyed explicitly so the source can be retagged as a plain
            // Null below without leaking or destroying it twice.
            other.text_.~SharedText();
            break;
        case Kind::List:
        case Kind::Path:
            list_ = other.list_;
            break;
        case Kind::Map:
            map_ = other.map_;
            break;
        case Kind::Temporal:
            temporal_ = other.temporal_;
            break;
        default:
            int_ = other.int_;
    }
    // Leaving the source Null means its destructor does nothing.
    other.kind_ = Kind::Null;
    other.int_ = 0;
}

// acq_rel on the decrement ensures the thread that deletes the rep sees every write made through
// other references.
void Value::destroy() noexcept {
    switch (kind_) {
        case Kind::String:
        case Kind::Bytes:
            text_.~SharedText();
            break;
        case Kind::List:
        case Kind::Path:
            if (list_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete list_;
            break;
        case Kind::Map:
            if (map_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete map_;
            break;
        case Kind::Temporal:
            if (temporal_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete temporal_;
            break;
        default:
            break;
    }
    // Resetting to Null makes a repeated destroy harmless.
    kind_ = Kind::Null;
}

Value& Value::operator=(const Value& other) noexcept {
    if (this != &other) {
        // Copying before destroying keeps this correct when other lives inside this value's own
        // payload, such as an element of its list.
        Value copy(other);
        destroy();
        move_from(std::move(copy));
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        destroy();
        move_from(std::move(other));
    }
    return *this;
}

// No read converts between kinds: an Int64 is never returned as a float, and a Path is never
// returned as a list.
std::optional<bool> Value::as_bool() const {
    return kind_ == Kind::Bool ? std::optional(bool_) : std::nullopt;
}
std::optional<int64_t> Value::as_int() const {
    return kind_ == Kind::Int64 ? std::optional(int_) : std::nullopt;
}
std::optional<double> Value::as_float() const {
    return kind_ == Kind::Float64 ? std::optional(double_) : std::nullopt;
}
std::optional<std::string_view> Value::as_string() const {
    return kind_ == Kind::String ? std::optional(text_.view()) : std::nullopt;
}
std::optional<std::string_view> Value::as_bytes() const {
    return kind_ == Kind::Bytes ? std::optional(text_.view()) : std::nullopt;
}
std::optional<Timestamp> Value::as_timestamp() const {
    return kind_ == Kind::Timestamp ? std::optional(Timestamp{int_}) : std::nullopt;
}
const ValueList* Value::as_list() const {
    return kind_ == Kind::List ? &list_->items : nullptr;
}
const ValueMap* Value::as_map() const { return kind_ == Kind::Map ? &map_->entries : nullptr; }
const TemporalValue* Value::as_temporal() const {
    return kind_ == Kind::Temporal ? &temporal_->value : nullptr;
}

bool Value::operator==(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return bool_ == other.bool_;
        case Kind::Int64:
        case Kind::Timestamp:
        case Kind::Node:
        case Kind::Edge:
            return int_ == other.int_;
        case Kind::Float64:
            // Plain double comparison means NaN never equals itself and 0.0 equals -0.0.
            return double_ == other.double_;
        case Kind::String:
        case Kind::Bytes:
            return text_ == other.text_;
        case Kind::List:
        case Kind::Path:
            return list_->items == other.list_->items;
        case Kind::Map:
            // Because factories keep entries sorted with unique keys, comparing the vectors in
            // order is enough.
            return map_->entries == other.map_->entries;
        case Kind::Temporal:
            return temporal_identical(temporal_->value, other.temporal_->value);
    }
    return false;
}

// The array is indexed by the enum's numeric value, so its order must follow Kind exactly.
std::string_view kind_name(Value::Kind kind) {
    static constexpr std::string_view names[] = {"Null",   "Bool",  "Int64",     "Float64", "String",
                                                 "Bytes", "Timestamp", "List", "Map", "Path",
                                                 "Temporal", "Node", "Edge"};
    return names[static_cast<int>(kind)];
}

std::string format_double(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[512];
    // With no precision argument, to_chars in fixed format gives the shortest form that reads back
    // to the same double. The longest finite result is a few hundred characters, which fits the
    // buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string debug_text(Timestamp ts) {
    return "Timestamp(" + std::to_string(ts.micros) + "\xce\xbcs)";
}

namespace {

// Decodes one UTF-8 code point starting at text[i]; advances i. Invalid bytes decode as
// themselves so that debug text never fails.
uint32_t next_code_point(std::string_view text, size_t& i) {
    // ASCII and stray continuation bytes are taken as one byte each.
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return byte;
    }
    // The mask keeps the payload bits of the lead byte. For "é" (C3 A9), 0x03 shifted by 6 and
    // combined with 0x29 gives 0xE9.
    uint32_t cp = byte & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    return cp;
}

// Output is wrapped in double quotes. Backslash, quote, newline, carriage return, tab and NUL get
// short escapes.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        uint32_t cp = next_code_point(text, i);
        switch (cp) {
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", cp);
            out += escape;
        } else {
            // Everything else is copied as its original bytes, so undecodable input passes through
            // unchanged.
            out.append(text.substr(start, i - start));
        }
    }
    out += '"';
}

}  // namespace

// Lists and maps print their elements recursively.
std::string Value::debug_text() const {
    switch (kind_) {
        case Kind::Null:
            return "Null";
        case Kind::Bool:
            return bool_ ? "Bool(true)" : "Bool(false)";
        case Kind::Int64:
            return "Int64(" + std::to_string(int_) + ")";
        case Kind::Float64:
            return "Float64(" + format_double(double_) + ")";
        case Kind::String: {
            std::string out = "String(";
            append_quoted(out, text_.view());
            return out + ")";
        }
        // Only the first byte and the length are shown, not the contents; an empty value shows
        // first byte 0.
        case Kind::Bytes: {
            auto raw = text_.view();
            int first = raw.empty() ? 0 : static_cast<unsigned char>(raw[0]);
            return "Bytes([" + std::to_string(first) + "; " + std::to_string(raw.size()) +
                   " bytes])";
        }
        case Kind::Timestamp:
            return "Timestamp(" + korvane::debug_text(Timestamp{int_}) + ")";
        case Kind::List: {
            std::string out = "List([";
            bool first = true;
            for (const auto& item : list_->items) {
                if (!first) out += ", ";
                first = false;
                out += item.debug_text();
            }
            return out + "])";
        }
        case Kind::Path: {
            std::string out = "Path([";
            for (size_t i = 0; i < list_->items.size(); ++i) {
                if (i > 0) out += ", ";
                // Even positions are nodes and odd positions are edges, matching the alternating
                // layout that path() builds.
                out += (i % 2 == 0 ? "n" : "e") + std::to_string(list_->items[i].int_unchecked());
            }
            return out + "])";
        }
        case Kind::Map: {
            std::string out = "Map({";
            bool first = true;
            for (const auto& [key, item] : map_->entries) {
                if (!first) out += ", ";
                first = false;
                out += korvane::debug_text(key) + ": " + item.debug_text();
            }
            return out + "})";
        }
        case Kind::Temporal: {
            std::string out(temporal_type_name(temporal_->value.type));
            out += '(';
            out += format_temporal(temporal_->value);
            out += ')';
            return out;
        }
        case Kind::Node: return "Node(" + std::to_string(int_) + ")";
        case Kind::Edge: return "Edge(" + std::to_string(int_) + ")";
    }
    return "Null";
}

}  // namespace korvane
