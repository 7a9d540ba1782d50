// TxOverlay: the uncommitted state of one writer (a transaction or an autocommit statement),
// laid over a snapshot of the committed store. ReadView consults it for every read, so scans,
// expands, property reads, label tests and counts all see the writer's own changes.
//
// Invariants
// - An entity with an entry here reads entirely from the entry: a created entity's full state,
//   or an existing one's labels and properties as this writer left them (copied from the
//   snapshot on its first change). Entities without an entry read from the snapshot.
// - Created edges are listed in the added adjacency of both endpoints, in creation order.
// - Every change made after a savepoint can be undone: the first change of an entry after a
//   savepoint saves its previous state (or its absence) on the undo log, so rolling back costs
//   the changes made since the savepoint, never the size of the whole overlay.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include "common/ids.h"
#include "common/value.h"
#include "storage/graph_records.h"

namespace korvane {

class ReadView;

// (key id, value) pairs in ascending key id.
using KeyedProperties = std::vector<std::pair<uint32_t, Value>>;

// An entry's labels and properties, ascending key id. A few are held inline, so that
// changing a typical entity allocates nothing and a large write set frees quickly.
using EntryLabels = boost::container::small_vector<uint32_t, 2>;
using EntryProperties = boost::container::small_vector<std::pair<uint32_t, Value>, 4>;

struct OverlayNode {
    bool created = false;  // created by this writer (else an existing node it changed)
    bool deleted = false;
    EntryLabels labels;
    EntryProperties properties;
    uint32_t generation = 0;  // savepoint generation of its last saved image

    const Value* property(uint32_t key) const;
    bool has_label(uint32_t label) const;
};

struct OverlayEdge {
    bool created = false;
    bool deleted = false;
    EdgeSlot ends;  // endpoints and type; its lifetime marks it visible at every snapshot
    EntryProperties properties;
    uint32_t generation = 0;

    const Value* property(uint32_t key) const;
};

// Edges this writer created at one node, in creation order.
struct AddedAdjacency {
    std::vector<EdgeId> out;
    std::vector<EdgeId> in;
};

class TxOverlay {
public:
    struct Savepoint {
        size_t undo_size = 0;
        size_t created_nodes = 0;
        size_t created_edges = 0;
        int64_t node_delta = 0;
        int64_t edge_delta = 0;
        uint64_t deleted_nodes = 0;
        uint64_t deleted_edges = 0;
    };

    // Starts a savepoint; rolling back to it undoes every later change. Savepoints nest;
    // each ends with exactly one release or rollback, innermost first. Outside any savepoint
    // no undo is recorded.
    Savepoint savepoint();
    void release(const Savepoint& savepoint);
    void rollback_to(const Savepoint& savepoint);

    // Lookups.
    const OverlayNode* node(NodeId id) const {
        auto it = nodes_.find(id.value);
        return it == nodes_.end() ? nullptr : &it->second;
    }
    const OverlayEdge* edge(EdgeId id) const {
        auto it = edges_.find(id.value);
        return it == edges_.end() ? nullptr : &it->second;
    }
    const AddedAdjacency* added_edges(NodeId id) const {
        auto it = adjacency_.find(id.value);
        return it == adjacency_.end() ? nullptr : &it->second;
    }
    bool empty() const { return nodes_.empty() && edges_.empty(); }
    bool has_node_changes() const { return !nodes_.empty(); }
    bool has_edge_changes() const { return !edges_.empty(); }
    bool has_created_nodes() const { return !created_nodes_.empty(); }
    bool has_node_deletions() const { return deleted_nodes_ > 0; }
    bool has_edge_deletions() const { return deleted_edges_ > 0; }
    // True when a node property with this key may differ from the snapshot's (conservative:
    // a key stays marked after a rollback).
    bool node_key_changed(uint32_t key) const { return changed_node_keys_.contains(key); }
    // Live nodes and edges added minus those deleted, relative to the snapshot.
    int64_t node_delta() const { return node_delta_; }
    int64_t edge_delta() const { return edge_delta_; }
    // Created entities in creation (ascending id) order, deleted ones included.
    const std::vector<NodeId>& created_nodes() const { return created_nodes_; }
    const std::vector<EdgeId>& created_edges() const { return created_edges_; }
    // f(id, entry) for every entry.
    template <typename F>
    void for_each_node_entry(F&& f) const {
        for (const auto& [id, entry] : nodes_) f(NodeId{id}, entry);
    }
    template <typename F>
    void for_each_edge_entry(F&& f) const {
        for (const auto& [id, entry] : edges_) f(EdgeId{id}, entry);
    }

    // Room for `count` more node or edge entries, ahead of a change of that many.
    void reserve(size_t nodes, size_t edges) {
        nodes_.reserve(nodes_.size() + nodes);
        edges_.reserve(edges_.size() + edges);
    }

    // Changes. The caller has checked that the entity is visible in `view` (which reads
    // through this overlay).
    void create_node(NodeId id, std::vector<uint32_t> labels, KeyedProperties properties);
    void create_edge(EdgeId id, NodeId src, NodeId dst, uint32_t type_id,
                     KeyedProperties properties);
    // Bytes the next change_node / change_edge of this entity copies: its whole visible state
    // on its first change, or its entry's image saved for undo on the first change since the
    // newest savepoint; nothing otherwise. Values share their payloads, so a property costs
    // its slot.
    uint64_t node_copy_bytes(const ReadView& view, NodeId id) const;
    uint64_t edge_copy_bytes(const ReadView& view, EdgeId id) const;
    // The entry of a visible node or edge, ready for a change (its image saved for undo).
    OverlayNode& change_node(const ReadView& view, NodeId id);
    OverlayEdge& change_edge(const ReadView& view, EdgeId id);
    void mark_node_key_changed(uint32_t key) { changed_node_keys_.insert(key); }
    void delete_node(const ReadView& view, NodeId id);
    void delete_edge(const ReadView& view, EdgeId id);

private:
    struct NodeUndo {
        uint64_t id;
        std::optional<OverlayNode> before;  // none: the entry did not exist
    };
    struct EdgeUndo {
        uint64_t id;
        std::optional<OverlayEdge> before;
    };
    struct AdjacencyUndo {
        uint64_t src;
        uint64_t dst;
    };
    using Undo = std::variant<NodeUndo, EdgeUndo, AdjacencyUndo>;

    void undo(Undo& entry);
    bool recording() const { return open_savepoints_ > 0; }
    template <typename Entry, typename UndoEntry, typename Map>
    void save_image(Map& map, uint64_t id);

    // Flat maps: entries move when a map grows, so a pointer into one is valid only until
    // the next change (readers use what they read before the writer changes anything).
    boost::unordered_flat_map<uint64_t, OverlayNode> nodes_;
    boost::unordered_flat_map<uint64_t, OverlayEdge> edges_;
    boost::unordered_flat_map<uint64_t, AddedAdjacency> adjacency_;
    boost::unordered_flat_set<uint32_t> changed_node_keys_;
    std::vector<NodeId> created_nodes_;
    std::vector<EdgeId> created_edges_;
    std::vector<Undo> undo_;
    uint32_t generation_ = 0;
    uint32_t open_savepoints_ = 0;
    int64_t node_delta_ = 0;
    int64_t edge_delta_ = 0;
    uint64_t deleted_nodes_ = 0;
    uint64_t deleted_edges_ = 0;
};

}  // namespace korvane
