// LpgStore: the committed labeled property graph.
//
// Design
// - Identifiers are dense from 0 and never reused, so nodes and edges live in id-indexed
//   segmented arrays of fixed-size slots (a node slot is 64 bytes with its label set and two
//   adjacency lists; an edge slot is 48 bytes). Adjacency lists hold edge ids only: the
//   neighbour and the type are read from the edge slot. Each label has a bitmap of its nodes.
//   Labels, edge types and property keys are dictionary-encoded to dense ids; property values
//   live in per-key columns (hash map while sparse, array once dense).
// - The store holds committed state only. A writer (a direct mutation, an autocommit
//   statement, a transaction) collects its changes privately and installs them here at commit
//   under the database's exclusive lock, stamped with a fresh epoch. Every slot carries the
//   epochs of its creation, deletion and last change, so a reader at snapshot s sees an entity
//   when created <= s < deleted.
// - Snapshot readers older than the newest commit read labels and properties through before-
//   images (VersionHistory). Images are recorded only while history is retained (some snapshot
//   is open); then deleted edges stay in adjacency lists and label bitmaps only grow, both
//   filtered by visibility, and the deferred removals are done when retention ends.
// - The store does no locking: callers hold the database's shared lock to read and its
//   exclusive lock to write.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ids.h"
#include "common/value.h"
#include "storage/dictionary.h"
#include "storage/graph_records.h"
#include "storage/index_catalog.h"
#include "storage/node_bitmap.h"
#include "storage/property_storage.h"
#include "storage/segmented_array.h"
#include "storage/version_history.h"

namespace korvane {

class LpgStore {
public:
    LpgStore() = default;
    LpgStore(const LpgStore&) = delete;
    LpgStore& operator=(const LpgStore&) = delete;

    // Epochs: the newest committed epoch; a commit installs its changes at current + 1 and
    // then publishes it.
    uint64_t current_epoch() const { return current_epoch_; }
    // The newest epoch that created or deleted a node or an edge: the graph's shape is the
    // same at every snapshot from this epoch on.
    uint64_t topology_epoch() const { return topology_epoch_; }
    uint64_t next_epoch() const { return current_epoch_ + 1; }
    void publish_epoch(uint64_t epoch) { current_epoch_ = epoch; }

    // Identifier allocation, safe under the shared lock. Ids handed to a writer that never
    // commits are skipped.
    NodeId allocate_node_id() { return NodeId{next_node_id_.fetch_add(1)}; }
    EdgeId allocate_edge_id() { return EdgeId{next_edge_id_.fetch_add(1)}; }
    uint64_t next_node_id() const { return next_node_id_.load(); }
    uint64_t next_edge_id() const { return next_edge_id_.load(); }
    // Raises the allocators to at least these values: ids handed out before a restart are
    // never handed out again, even when their entities are gone.
    void reserve_ids(uint64_t next_node, uint64_t next_edge) {
        if (next_node > next_node_id_.load()) next_node_id_.store(next_node);
        if (next_edge > next_edge_id_.load()) next_edge_id_.store(next_edge);
    }

    // Dictionaries; safe to extend under the shared lock.
    uint32_t label_id(std::string_view label) { return labels_.get_or_insert(label); }
    uint32_t edge_type_id(std::string_view type) { return edge_types_.get_or_insert(type); }
    uint32_t property_key_id(std::string_view key) { return property_keys_.get_or_insert(key); }
    std::optional<uint32_t> find_label(std::string_view label) const { return labels_.find(label); }
    std::optional<uint32_t> find_edge_type(std::string_view t) const { return edge_types_.find(t); }
    std::optional<uint32_t> find_property_key(std::string_view k) const {
        return property_keys_.find(k);
    }
    SharedText label_text(uint32_t id) const { return labels_.text(id); }
    SharedText edge_type_text(uint32_t id) const { return edge_types_.text(id); }
    SharedText property_key_text(uint32_t id) const { return property_keys_.text(id); }
    size_t label_count() const { return labels_.size(); }
    size_t edge_type_count() const { return edge_types_.size(); }
    size_t property_key_dictionary_size() const { return property_keys_.size(); }

    // Committed changes, each stamped with `epoch`. Creation takes an id from the allocator
    // (or a replayed one, which raises the allocator above it).
    void insert_node(NodeId id, std::span<const uint32_t> labels, uint64_t epoch);
    // The endpoints must exist; the caller checks.
    void insert_edge(EdgeId id, NodeId src, NodeId dst, uint32_t type_id, uint64_t epoch);
    // Bulk loads: an edge installed without touching its endpoints' adjacency lists, which
    // link_edges then fills for a whole id range in one pass over the edges. Until then the
    // edge is in no list. The endpoints must exist; the caller checks. The id must come from the
    // allocator or lie below what reserve_ids is given before the next allocation.
    void insert_edge_unlinked(EdgeId id, NodeId src, NodeId dst, uint32_t type_id, uint64_t epoch);
    // Appends every live edge with an id in [begin, end) to its endpoints' lists, in id order.
    void link_edges(uint64_t begin, uint64_t end);
    // Deletes the node and every edge incident to it; false when it does not exist.
    bool delete_node(NodeId id, uint64_t epoch, std::vector<EdgeId>* deleted_edges = nullptr);
    bool delete_edge(EdgeId id, uint64_t epoch);
    bool add_label(NodeId id, uint32_t label, uint64_t epoch);
    bool remove_label(NodeId id, uint32_t label, uint64_t epoch);
    bool set_node_property(NodeId id, uint32_t key, Value value, uint64_t epoch);
    std::optional<Value> remove_node_property(NodeId id, uint32_t key, uint64_t epoch);
    bool set_edge_property(EdgeId id, uint32_t key, Value value, uint64_t epoch);
    std::optional<Value> remove_edge_property(EdgeId id, uint32_t key, uint64_t epoch);

    // Raw slots (null beyond the allocated range). Visibility is the caller's to test.
    const NodeSlot* node_slot(NodeId id) const {
        return id.value < nodes_.size() ? &nodes_[id.value] : nullptr;
    }
    const EdgeSlot* edge_slot(EdgeId id) const {
        return id.value < edges_.size() ? &edges_[id.value] : nullptr;
    }
    uint64_t node_slot_count() const { return nodes_.size(); }
    uint64_t edge_slot_count() const { return edges_.size(); }
    const NodeBitmap* label_members(uint32_t label) const {
        return label < label_index_.size() ? &label_index_[label] : nullptr;
    }
    // True while every adjacency list holds its edges in ascending id order (edges are
    // installed in id order unless a writer commits ids it took earlier than another's).
    bool adjacency_in_id_order() const { return adjacency_in_id_order_; }
    // True when label bitmaps and adjacency lists hold exactly the newest committed state.
    bool indexes_exact() const { return pending_edges_.empty() && pending_labels_.empty(); }

    const PropertyStorage& node_properties() const { return node_properties_; }
    const PropertyStorage& edge_properties() const { return edge_properties_; }
    const VersionHistory& node_history() const { return node_history_; }
    // Property indexes; every installed property value is added to those on its key and one of
    // the entity's labels (or its type), and a replaced or removed one, or one whose label
    // goes, leaves them once no snapshot can see it.
    const IndexCatalog& property_indexes() const { return property_indexes_; }
    IndexCatalog& property_indexes() { return property_indexes_; }
    // Builds an index from the newest committed values; readers at snapshots older than
    // `epoch` may not use it.
    CatalogIndex& create_index(IndexDefinition definition, uint64_t epoch);
    bool drop_index(std::string_view name) { return property_indexes_.remove(name); }
    const VersionHistory& edge_history() const { return edge_history_; }

    // Live entities at the newest epoch.
    uint64_t node_count() const { return live_nodes_; }
    uint64_t edge_count() const { return live_edges_; }
    // Property names in use for nodes plus those for edges (a name used by both counts twice).
    size_t property_key_count() const {
        return node_properties_.column_count() + edge_properties_.column_count();
    }

    // History retention: on while any snapshot older than the newest commit may read; turning
    // it off drops the images and finishes the deferred index removals.
    void set_retain_history(bool retain);
    bool retains_history() const { return retain_history_; }

private:
    NodeSlot& grow_nodes(uint64_t id);
    EdgeSlot& grow_edges(uint64_t id);
    NodeSlot* live_node(NodeId id);
    EdgeSlot* live_edge(EdgeId id);
    void save_node_image(NodeId id, const NodeSlot& slot, uint64_t epoch);
    void save_edge_image(EdgeId id, uint64_t epoch);
    void link_edge(EdgeId id, const EdgeSlot& slot);
    bool carries(NodeId id, const NodeSlot& slot, uint32_t label) const;
    bool fill_lists(uint64_t begin, uint64_t end_id, EdgeList NodeSlot::*list,
                    NodeId EdgeSlot::*end);
    void unlink_edge(EdgeId id, const EdgeSlot& slot, NodeId keep_lists_of);
    void purge_deferred();
    // Index upkeep for one property of one entity going from `old` (null: none) to `now`
    // (null: none).
    void reindex(bool on_edges, uint32_t key, const Value* old, const Value* now, uint64_t id);
    // Before an entity's properties all go.
    void unindex_all(bool on_edges, uint64_t id);
    // The labels (or the edge type) by which an entity belongs to indexes.
    std::span<const uint32_t> index_labels(bool on_edges, uint64_t id) const;
    struct StaleIndexEntry;
    // Whether the entity still holds the stale entry's value in the index's label.
    bool still_listed(const CatalogIndex& entry, const StaleIndexEntry& stale) const;

    SegmentedArray<NodeSlot> nodes_;
    SegmentedArray<EdgeSlot> edges_;
    std::vector<NodeBitmap> label_index_;
    PropertyStorage node_properties_;
    PropertyStorage edge_properties_;
    Dictionary labels_;
    Dictionary edge_types_;
    Dictionary property_keys_;
    IndexCatalog property_indexes_;
    VersionHistory node_history_;
    VersionHistory edge_history_;
    // Removals deferred while history is retained.
    std::vector<EdgeId> pending_edges_;
    std::vector<std::pair<NodeId, uint32_t>> pending_labels_;
    struct StaleIndexEntry {
        bool on_edges;
        uint32_t key;
        uint64_t id;
        Value value;
    };
    std::vector<StaleIndexEntry> stale_index_entries_;

    uint64_t current_epoch_ = 0;
    uint64_t topology_epoch_ = 0;
    std::atomic<uint64_t> next_node_id_{0};
    std::atomic<uint64_t> next_edge_id_{0};
    uint64_t live_nodes_ = 0;
    uint64_t live_edges_ = 0;
    bool retain_history_ = false;
    bool adjacency_in_id_order_ = true;
};

}  // namespace korvane
