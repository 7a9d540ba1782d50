// ReadView: the graph as one reader sees it, at one snapshot epoch of the committed store.
// Everything above the store (queries, the facade's reads, algorithms, Python objects) reads
// through a view, so visibility is decided in one place. A writer's view also lays its own
// uncommitted changes (its TxOverlay) over the snapshot: an entity with an overlay entry reads
// from the entry, and created edges join the adjacency of their endpoints. The caller holds the
// store's shared lock for the lifetime of the view.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "storage/lpg_store.h"
#include "storage/tx_overlay.h"

namespace korvane {

class ReadView {
public:
    ReadView(const LpgStore& store, uint64_t snapshot, const TxOverlay* overlay = nullptr)
        : store_(&store), snapshot_(snapshot), overlay_(overlay) {}
    explicit ReadView(const LpgStore& store) : ReadView(store, store.current_epoch()) {}

    const LpgStore& store() const { return *store_; }
    uint64_t snapshot() const { return snapshot_; }
    const TxOverlay* overlay() const { return overlay_; }

    bool has_node(NodeId id) const {
        if (const OverlayNode* entry = overlay_node(id)) return !entry->deleted;
        const NodeSlot* slot = store_->node_slot(id);
        return slot && slot->life.visible_at(snapshot_);
    }
    // The endpoints and type of a visible edge; null when it is not visible.
    const EdgeSlot* edge(EdgeId id) const {
        if (const OverlayEdge* entry = overlay_edge(id)) return entry->deleted ? nullptr : &entry->ends;
        const EdgeSlot* slot = store_->edge_slot(id);
        return slot && slot->life.visible_at(snapshot_) ? slot : nullptr;
    }
    bool has_edge(EdgeId id) const { return edge(id) != nullptr; }

    // Labels and properties of a visible entity.
    bool node_has_label(NodeId id, uint32_t label) const;
    // Appends the node's label ids to `out` (a vector or a small vector).
    template <typename Out>
    void node_labels(NodeId id, Out& out) const;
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

    // f(NodeId) for every visible node: the snapshot's in ascending id, then the created ones.
    template <typename F>
    void for_each_node(F&& f) const;
    // f(NodeId) for every visible node carrying `label`, ascending id.
    template <typename F>
    void for_each_node_with_label(uint32_t label, F&& f) const;
    // f(EdgeId, neighbour NodeId) for every visible edge of `id` in adjacency order (created
    // edges last); Both gives the outgoing edges, then the incoming ones.
    template <typename F>
    void for_each_edge(NodeId id, Direction direction, F&& f) const;
    // f(EdgeId) for every visible edge: the snapshot's in ascending id, then the created ones.
    template <typename F>
    void for_each_edge_id(F&& f) const;

    uint64_t node_count() const;
    uint64_t edge_count() const;

    // Fast paths for the common reader: the newest snapshot and an overlay without changes.
    // Each test is cheap but may change while a statement runs, so callers ask again per
    // batch rather than once per query.
    //
    // The store's node column for `key` when every visible node's value is read straight from
    // it (no node created in the overlay or changed in that key, every slot current); null
    // otherwise, or when no node ever had the key.
    const PropertyColumn* committed_node_column(uint32_t key) const {
        if (!at_newest()) return nullptr;
        if (overlay_ && (overlay_->has_created_nodes() || overlay_->has_node_deletions() ||
                         overlay_->node_key_changed(key))) {
            return nullptr;
        }
        return store_->node_properties().column(key);
    }
    // True when the label bitmaps hold exactly the visible nodes of each label.
    bool labels_exact() const {
        return at_newest() && store_->indexes_exact() && !(overlay_ && overlay_->has_node_changes());
    }
    // True when adjacency lists hold exactly the visible edges, so a list's size is a degree.
    bool adjacency_exact() const {
        return at_newest() && store_->indexes_exact() && !(overlay_ && overlay_->has_edge_changes());
    }
    // Number of visible edges of `id` in `direction` (Both counts a self-loop twice).
    uint64_t degree(NodeId id, Direction direction) const;

    // Detached snapshots.
    std::optional<Node> node(NodeId id) const;
    std::optional<Edge> edge_record(EdgeId id) const;

private:
    bool current(const Lifetime& life) const { return life.changed <= snapshot_; }
    bool at_newest() const { return snapshot_ == store_->current_epoch(); }
    const OverlayNode* overlay_node(NodeId id) const {
        return overlay_ && overlay_->has_node_changes() ? overlay_->node(id) : nullptr;
    }
    const OverlayEdge* overlay_edge(EdgeId id) const {
        return overlay_ && overlay_->has_edge_changes() ? overlay_->edge(id) : nullptr;
    }
    bool snapshot_node_visible(NodeId id) const;
    const Value* versioned_node_property(NodeId id, uint32_t key) const;
    template <typename F>
    void for_each_edge_in(const EdgeList& list, bool outgoing, F&& f) const;
    template <typename F>
    void for_each_added_edge(const std::vector<EdgeId>& list, bool outgoing, F&& f) const;
    // Existing nodes that gained `label` in the overlay, ascending id.
    std::vector<NodeId> overlay_label_gains(uint32_t label) const;

    const LpgStore* store_;
    uint64_t snapshot_;
    const TxOverlay* overlay_;
};

template <typename Out>
void ReadView::node_labels(NodeId id, Out& out) const {
    if (const OverlayNode* entry = overlay_node(id)) {
        out.insert(out.end(), entry->labels.begin(), entry->labels.end());
        return;
    }
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return;
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->node_history().at(id.value, snapshot_)) {
            out.insert(out.end(), image->labels.begin(), image->labels.end());
            return;
        }
    }
    auto ids = slot->labels.ids();
    out.insert(out.end(), ids.begin(), ids.end());
}

template <typename F>
void ReadView::for_each_node_property(NodeId id, F&& f) const {
    if (const OverlayNode* entry = overlay_node(id)) {
        for (const auto& [key, value] : entry->properties) f(key, value);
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
    if (const OverlayEdge* entry = overlay_edge(id)) {
        for (const auto& [key, value] : entry->properties) f(key, value);
        return;
    }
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
    const bool deletions = overlay_ && overlay_->has_node_deletions();
    for (uint64_t i = 0; i < end; ++i) {
        if (!store_->node_slot(NodeId{i})->life.visible_at(snapshot_)) continue;
        if (deletions && !has_node(NodeId{i})) continue;
        f(NodeId{i});
    }
    if (!overlay_) return;
    for (NodeId id : overlay_->created_nodes()) {
        if (!deletions || has_node(id)) f(id);
    }
}

template <typename F>
void ReadView::for_each_node_with_label(uint32_t label, F&& f) const {
    const bool exact = labels_exact();
    const std::vector<NodeId> gains =
        overlay_ && overlay_->has_node_changes() ? overlay_label_gains(label) : std::vector<NodeId>{};
    size_t next_gain = 0;
    if (const NodeBitmap* members = store_->label_members(label)) {
        members->for_each([&](uint64_t id) {
            NodeId node{id};
            for (; next_gain < gains.size() && gains[next_gain] < node; ++next_gain) f(gains[next_gain]);
            if (next_gain < gains.size() && gains[next_gain] == node) ++next_gain;
            // Bitmaps are a superset while removals are deferred or the overlay changed labels,
            // so unless they are exact each candidate is checked.
            if (exact || (snapshot_node_visible(node) && has_node(node) &&
                          node_has_label(node, label))) {
                f(node);
            }
        });
    }
    for (; next_gain < gains.size(); ++next_gain) f(gains[next_gain]);
    if (!overlay_) return;
    for (NodeId id : overlay_->created_nodes()) {
        if (has_node(id) && node_has_label(id, label)) f(id);
    }
}

template <typename F>
void ReadView::for_each_edge_in(const EdgeList& list, bool outgoing, F&& f) const {
    const bool deletions = overlay_ && overlay_->has_edge_deletions();
    for (EdgeId e : list.ids()) {
        const EdgeSlot* slot = store_->edge_slot(e);
        if (!slot->life.visible_at(snapshot_)) continue;
        if (deletions && !has_edge(e)) continue;
        f(e, outgoing ? slot->dst : slot->src);
    }
}

template <typename F>
void ReadView::for_each_added_edge(const std::vector<EdgeId>& list, bool outgoing, F&& f) const {
    for (EdgeId e : list) {
        const EdgeSlot* ends = edge(e);
        if (ends) f(e, outgoing ? ends->dst : ends->src);
    }
}

template <typename F>
void ReadView::for_each_edge(NodeId id, Direction direction, F&& f) const {
    const NodeSlot* slot = store_->node_slot(id);
    const AddedAdjacency* added =
        overlay_ && overlay_->has_edge_changes() ? overlay_->added_edges(id) : nullptr;
    if (direction != Direction::Incoming) {
        if (slot) for_each_edge_in(slot->out, true, f);
        if (added) for_each_added_edge(added->out, true, f);
    }
    if (direction != Direction::Outgoing) {
        if (slot) for_each_edge_in(slot->in, false, f);
        if (added) for_each_added_edge(added->in, false, f);
    }
}

template <typename F>
void ReadView::for_each_edge_id(F&& f) const {
    const uint64_t end = store_->edge_slot_count();
    const bool deletions = overlay_ && overlay_->has_edge_deletions();
    for (uint64_t i = 0; i < end; ++i) {
        if (!store_->edge_slot(EdgeId{i})->life.visible_at(snapshot_)) continue;
        if (deletions && !has_edge(EdgeId{i})) continue;
        f(EdgeId{i});
    }
    if (!overlay_) return;
    for (EdgeId id : overlay_->created_edges()) {
        if (edge(id)) f(id);
    }
}

}  // namespace korvane
