// The store's per-entity records and the detached snapshots that reads hand out.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/ids.h"
#include "common/shared_text.h"
#include "common/value.h"
#include "storage/edge_list.h"
#include "storage/label_set.h"

namespace korvane {

// Epoch of a change that never happened: a slot not (yet) created, an entity never deleted.
inline constexpr uint64_t kNeverEpoch = std::numeric_limits<uint64_t>::max();

enum class Direction : uint8_t { Outgoing, Incoming, Both };

// Visible at snapshot s when created <= s < deleted.
struct Lifetime {
    uint64_t created = kNeverEpoch;
    uint64_t deleted = kNeverEpoch;
    // Epoch of the last committed change of existence, labels or properties.
    uint64_t changed = 0;

    bool visible_at(uint64_t snapshot) const { return created <= snapshot && snapshot < deleted; }
    bool alive() const { return created != kNeverEpoch && deleted == kNeverEpoch; }
};

struct NodeSlot {
    Lifetime life;
    LabelSet labels;
    // Edge ids in insertion order; a deleted edge stays until no snapshot can see it.
    EdgeList out;
    EdgeList in;
};

struct EdgeSlot {
    Lifetime life;
    NodeId src;
    NodeId dst;
    uint32_t type_id = 0;
};

using PropertyList = std::vector<std::pair<PropertyKey, Value>>;

// A node as read at one snapshot, owned by the caller. Properties are ordered by key.
struct Node {
    NodeId id;
    std::vector<SharedText> labels;
    PropertyList properties;

    const Value* get_property(std::string_view key) const;
    bool has_label(std::string_view label) const;
};

// An edge as read at one snapshot, owned by the caller. Properties are ordered by key.
struct Edge {
    EdgeId id;
    NodeId src;
    NodeId dst;
    SharedText edge_type;
    PropertyList properties;

    const Value* get_property(std::string_view key) const;
};

inline const Value* find_property(const PropertyList& properties, std::string_view key) {
    for (const auto& [k, v] : properties) {
        if (k.name() == key) return &v;
    }
    return nullptr;
}
inline const Value* Node::get_property(std::string_view key) const {
    return find_property(properties, key);
}
inline const Value* Edge::get_property(std::string_view key) const {
    return find_property(properties, key);
}
inline bool Node::has_label(std::string_view label) const {
    for (const auto& l : labels) {
        if (l.view() == label) return true;
    }
    return false;
}

}  // namespace korvane
