// ReadView: the graph as one reader sees it, at one snapshot epoch of the committed store.
// Everything above the store (queries, the facade's reads, algorithms, Python objects) reads
// through a view, so visibility is decided in one place. A writer's view also overlays its own
// uncommitted changes (its WriteSet). The caller holds the store's shared lock for the lifetime
// of the view.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/write_set.h"
#include "storage/lpg_store.h"

namespace korvane {

class ReadView {
public:
    ReadView(const LpgStore& store, uint64_t snapshot, const WriteSet* overlay = nullptr)
        : store_(&store), snapshot_(snapshot), overlay_(overlay) {}
    explicit ReadView(const LpgStore& store) : ReadView(store, store.current_epoch()) {}

    const LpgStore& store() const { return *store_; }
    uint64_t snapshot() const { return snapshot_; }
    const WriteSet* overlay() const { return overlay_; }

    bool has_node(NodeId id) const {
        if (overlay_) {
            if (overlay_->node_deleted(id)) return false;
            if (overlay_->created_node(id)) return true;
        }
        const NodeSlot* slot = store_->node_slot(id);
        return slot && slot->life.visible_at(snapshot_);
    }
    const EdgeSlot* edge(EdgeId id) const {
        if (overlay_ && overlay_->edge_deleted(id)) return nullptr;
        const EdgeSlot* slot = store_->edge_slot(id);
        return slot && slot->life.visible_at(snapshot_) ? slot : nullptr;
    }
    bool has_edge(EdgeId id) const { return edge(id) != nullptr; }

    // Labels and properties of a visible entity.
    bool node_has_label(NodeId id, uint32_t label) const;
    void node_labels(NodeId id, std::vector<uint32_t>& out) const;
    const Value* node_property(NodeId id, uint32_t key) const {
        if (const PropertyColumn* column = committed_node_column(key)) return column->get(id.value);
        return versioned_node_property(id, key);
    }
    const Value* edge_property(EdgeId id, uint32_t key) const;
    // f(key id, value) for each property, ascending key id.
    template <typename F>
    void for_each_node_property(NodeId id, F&& f) const;
    template <typename F>
    void for_each_edge_property(EdgeId id, F&& f) const;

    // f(NodeId) for every visible node, ascending id.
    template <typename F>
    void for_each_node(F&& f) const;
    // f(NodeId) for every visible node carrying `label`, ascending id.
    template <typename F>
    void for_each_node_with_label(uint32_t label, F&& f) const;
    // f(EdgeId, neighbour NodeId) for every visible edge of `id` in adjacency order; Both gives
    // the outgoing edges, then the incoming ones.
    template <typename F>
    void for_each_edge(NodeId id, Direction direction, F&& f) const;
    // f(EdgeId) for every visible edge, ascending id.
    template <typename F>
    void for_each_edge_id(F&& f) const;

    uint64_t node_count() const;
    uint64_t edge_count() const;

    // Fast paths for the common reader: the newest snapshot and an overlay without changes.
    // Each test is cheap but may change while a statement runs (it can create and delete
    // nodes), so callers ask again per batch rather than once per query.
    //
    // The store's node column for `key` when every visible node's value is read straight from
    // it (no node created in the overlay, every slot current); null otherwise, or when no node
    // ever had the key.
    const PropertyColumn* committed_node_column(uint32_t key) const {
        if (!at_newest() || (overlay_ && overlay_->has_created_nodes())) return nullptr;
        return store_->node_properties().column(key);
    }
    // True when the label bitmaps hold exactly the visible nodes of each label.
    bool labels_exact() const {
        return at_newest() && store_->indexes_exact() && !overlay_changes();
    }
    // True when adjacency lists hold exactly the visible edges, so a list's size is a degree.
    bool adjacency_exact() const {
        return at_newest() && store_->indexes_exact() && !(overlay_ && overlay_->has_deletions());
    }
    // Number of visible edges of `id` in `direction` (Both counts a self-loop twice).
    uint64_t degree(NodeId id, Direction direction) const;

    // Detached snapshots.
    std::optional<Node> node(NodeId id) const;
    std::optional<Edge> edge_record(EdgeId id) const;

private:
    bool current(const Lifetime& life) const { return life.changed <= snapshot_; }
    bool at_newest() const { return snapshot_ == store_->current_epoch(); }
    bool overlay_changes() const {
        return overlay_ && (overlay_->has_created_nodes() || overlay_->has_deletions());
    }
    const WriteSet::CreatedNode* created(NodeId id) const {
        return overlay_ ? overlay_->created_node(id) : nullptr;
    }
    const Value* versioned_node_property(NodeId id, uint32_t key) const;
    template <typename F>
    void for_each_edge_in(const EdgeList& list, bool outgoing, F&& f) const;

    const LpgStore* store_;
    uint64_t snapshot_;
    const WriteSet* overlay_;
};

template <typename F>
void ReadView::for_each_node_property(NodeId id, F&& f) const {
    if (const WriteSet::CreatedNode* node = created(id)) {
        for (const auto& [key, value] : node->properties) f(key, value);
        return;
    }
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return;
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->node_history().at(id.value, snapshot_)) {
            for (const auto& [key, value] : image->properties) f(key, value);
            return;
        }
    }
    store_->node_properties().for_each_of(id.value, f);
}

template <typename F>
void ReadView::for_each_edge_property(EdgeId id, F&& f) const {
    const EdgeSlot* slot = store_->edge_slot(id);
    if (!slot) return;
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->edge_history().at(id.value, snapshot_)) {
            for (const auto& [key, value] : image->properties) f(key, value);
            return;
        }
    }
    store_->edge_properties().for_each_of(id.value, f);
}

template <typename F>
void ReadView::for_each_node(F&& f) const {
    const uint64_t end = store_->node_slot_count();
    const bool deletions = overlay_ && overlay_->has_deletions();
    for (uint64_t i = 0; i < end; ++i) {
        if (!store_->node_slot(NodeId{i})->life.visible_at(snapshot_)) continue;
        if (deletions && overlay_->node_deleted(NodeId{i})) continue;
        f(NodeId{i});
    }
    if (overlay_) {
        for (NodeId id : overlay_->created_node_ids()) f(id);
    }
}

template <typename F>
void ReadView::for_each_node_with_label(uint32_t label, F&& f) const {
    if (const NodeBitmap* members = store_->label_members(label)) {
        if (labels_exact()) {
            members->for_each([&](uint64_t id) { f(NodeId{id}); });
        } else {
            // Bitmaps are a superset while removals are deferred; nodes that lost the label
            // since the snapshot are still members, so each candidate is checked.
            members->for_each([&](uint64_t id) {
                NodeId node{id};
                if (!created(node) && has_node(node) && node_has_label(node, label)) f(node);
            });
        }
    }
    if (overlay_) {
        for (NodeId id : overlay_->created_node_ids()) {
            if (node_has_label(id, label)) f(id);
        }
    }
}

template <typename F>
void ReadView::for_each_edge_in(const EdgeList& list, bool outgoing, F&& f) const {
    const bool deletions = overlay_ && overlay_->has_deletions();
    for (EdgeId e : list.ids()) {
        const EdgeSlot* slot = store_->edge_slot(e);
        if (!slot->life.visible_at(snapshot_)) continue;
        if (deletions && overlay_->edge_deleted(e)) continue;
        f(e, outgoing ? slot->dst : slot->src);
    }
}

template <typename F>
void ReadView::for_each_edge(NodeId id, Direction direction, F&& f) const {
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return;
    if (direction != Direction::Incoming) for_each_edge_in(slot->out, true, f);
    if (direction != Direction::Outgoing) for_each_edge_in(slot->in, false, f);
}

template <typename F>
void ReadView::for_each_edge_id(F&& f) const {
    const uint64_t end = store_->edge_slot_count();
    for (uint64_t i = 0; i < end; ++i) {
        if (edge(EdgeId{i})) f(EdgeId{i});
    }
}

}  // namespace korvane
