// Value: the dynamically typed datum of properties, literals, parameters and result cells.
// Sixteen bytes: a kind tag and one word of payload. Text, bytes, lists and maps are immutable
// shared payloads, so copying a Value never copies its payload.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/shared_text.h"
#include "common/temporal/temporal_value.h"

namespace korvane {

// Microseconds since 1970-01-01T00:00:00 UTC.
struct Timestamp {
    int64_t micros = 0;
    auto operator<=>(const Timestamp&) const = default;
};

// Timestamp(5μs)
std::string debug_text(Timestamp ts);

class Value;
using ValueList = std::vector<Value>;
// Entries sorted by key, each key at most once.
using ValueMap = std::vector<std::pair<PropertyKey, Value>>;

class Value {
public:
    // The order is the variant index written by the log encoding.
    // Path is never stored or logged: it exists only in query results. Temporal holds dates,
    // times and durations (TemporalValue says which). Node and Edge refer to a graph entity by
    // its identifier; like paths they live only in queries, never in properties or the log.
    enum class Kind : uint8_t {
        Null, Bool, Int64, Float64, String, Bytes, Timestamp, List, Map, Path, Temporal, Node,
        Edge
    };

    Value() noexcept : kind_(Kind::Null), int_(0) {}
    Value(bool b) noexcept : kind_(Kind::Bool), bool_(b) {}
    Value(int64_t i) noexcept : kind_(Kind::Int64), int_(i) {}
    Value(int i) noexcept : kind_(Kind::Int64), int_(i) {}
    Value(double d) noexcept : kind_(Kind::Float64), double_(d) {}
    Value(Timestamp ts) noexcept : kind_(Kind::Timestamp), int_(ts.micros) {}
    Value(std::string_view text) : kind_(Kind::String), text_(text) {}
    Value(const char* text) : Value(std::string_view(text)) {}
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(SharedText text) noexcept : kind_(Kind::String), text_(std::move(text)) {}
    static Value bytes(std::string_view raw);
    static Value list(ValueList items);
    // Later pairs win over earlier pairs with the same key.
    static Value map(ValueMap entries);
    // A path alternates node and edge identifiers: n0, e1, n1, ..., en, nn (odd length).
    static Value path(std::vector<int64_t> alternating);
    static Value temporal(TemporalValue value);
    static Value node(uint64_t id) noexcept { return entity(Kind::Node, id); }
    static Value edge(uint64_t id) noexcept { return entity(Kind::Edge, id); }

    // A scalar shares nothing, so it is copied, moved and destroyed inline.
    Value(const Value& other) noexcept {
        if (plain(other.kind_)) {
            kind_ = other.kind_;
            int_ = other.int_;
        } else {
            copy_from(other);
        }
    }
    Value(Value&& other) noexcept { move_from(std::move(other)); }
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (!plain(kind_)) destroy();
    }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int64; }
    bool is_float() const { return kind_ == Kind::Float64; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_bytes() const { return kind_ == Kind::Bytes; }
    bool is_timestamp() const { return kind_ == Kind::Timestamp; }
    bool is_list() const { return kind_ == Kind::List; }
    bool is_map() const { return kind_ == Kind::Map; }
    bool is_path() const { return kind_ == Kind::Path; }
    bool is_temporal() const { return kind_ == Kind::Temporal; }
    bool is_number() const { return kind_ == Kind::Int64 || kind_ == Kind::Float64; }
    bool is_node() const { return kind_ == Kind::Node; }
    bool is_edge() const { return kind_ == Kind::Edge; }
    bool is_entity() const { return kind_ == Kind::Node || kind_ == Kind::Edge; }

    // Typed reads: nothing unless the kind matches. No read converts between kinds.
    std::optional<bool> as_bool() const;
    std::optional<int64_t> as_int() const;
    std::optional<double> as_float() const;
    std::optional<std::string_view> as_string() const;
    std::optional<std::string_view> as_bytes() const;
    std::optional<Timestamp> as_timestamp() const;
    const ValueList* as_list() const;
    const ValueMap* as_map() const;
    const TemporalValue* as_temporal() const;

    // Unchecked reads for callers that tested the kind.
    bool bool_unchecked() const { return bool_; }
    int64_t int_unchecked() const { return int_; }
    double float_unchecked() const { return double_; }
    std::string_view text_unchecked() const { return text_.view(); }
    const SharedText& shared_text_unchecked() const { return text_; }
    const ValueList& list_unchecked() const { return list_->items; }
    const ValueMap& map_unchecked() const { return map_->entries; }
    // A path's node and edge identifiers, alternating, as Int64 values.
    const ValueList& path_unchecked() const { return list_->items; }
    const TemporalValue& temporal_unchecked() const { return temporal_->value; }
    // The identifier of a Node or Edge.
    uint64_t entity_id_unchecked() const { return static_cast<uint64_t>(int_); }

    // Structural equality: kinds must match; Null equals Null; NaN equals nothing.
    bool operator==(const Value& other) const;

    // Null, Bool(true), Int64(3), Float64(0.5), String("a"), List([...]), Map({...}), ...
    std::string debug_text() const;

private:
    struct ListRep {
        std::atomic<uint32_t> refs{1};
        ValueList items;
    };
    struct MapRep {
        std::atomic<uint32_t> refs{1};
        ValueMap entries;
    };
    struct TemporalRep {
        std::atomic<uint32_t> refs{1};
        TemporalValue value;
    };

    static bool plain(Kind kind) noexcept {
        return kind <= Kind::Float64 || kind == Kind::Timestamp || kind >= Kind::Node;
    }
    static Value entity(Kind kind, uint64_t id) noexcept {
        Value v;
        v.kind_ = kind;
        v.int_ = static_cast<int64_t>(id);
        return v;
    }
    void copy_from(const Value& other) noexcept;
    void move_from(Value&& other) noexcept;
    void destroy() noexcept;

    Kind kind_;
    union {
        bool bool_;
        int64_t int_;
        double double_;
        SharedText text_;
        ListRep* list_;
        MapRep* map_;
        TemporalRep* temporal_;
    };
};

static_assert(sizeof(Value) == 16, "Value is a tag and one word");

// Name of a kind as used in messages: "Null", "Bool", "Int64", ...
std::string_view kind_name(Value::Kind kind);

// Shortest decimal form that reads back to the same double, never with an exponent.
std::string format_double(double d);

}  // namespace korvane
