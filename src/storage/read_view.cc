/*
 * Implements ReadView's out-of-line reads. Each per-entity read takes the writer's overlay entry
 * if there is one. Otherwise it takes the store slot, and when that slot changed after the
 * snapshot it uses the history's before-image at the snapshot, falling back to the slot's current
 * data when there is no image. Counts and degrees use cheap totals and list sizes at the newest
 * epoch with exact indexes, and count by scanning otherwise. node and edge_record build detached
 * copies with text names.
 */
#include "storage/read_view.h"

#include <algorithm>

namespace korvane {

// Ignores the overlay and tests only committed visibility; for_each_node_with_label pairs it with
// has_node to cover both.
bool ReadView::snapshot_node_visible(NodeId id) const {
    const NodeSlot* slot = store_->node_slot(id);
    return slot && slot->life.visible_at(snapshot_);
}

bool ReadView::node_has_label(NodeId id, uint32_t label) const {
    if (const OverlayNode* entry = overlay_node(id)) return entry->has_label(label);
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return false;
    // The slot changed after the snapshot, so the history may hold the state seen at the snapshot;
    // without an image the current labels are used.
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->node_history().at(id.value, snapshot_)) {
            return image->has_label(label);
        }
    }
    return slot->labels.contains(label);
}

const Value* ReadView::versioned_node_property(NodeId id, uint32_t key) const {
    if (const OverlayNode* entry = overlay_node(id)) return entry->property(key);
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return nullptr;
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->node_history().at(id.value, snapshot_)) {
            return image->property(key);
        }
    }
    return store_->node_properties().get(id.value, key);
}

const Value* ReadView::edge_property(EdgeId id, uint32_t key) const {
    if (const OverlayEdge* entry = overlay_edge(id)) return entry->property(key);
    const EdgeSlot* slot = store_->edge_slot(id);
    if (!slot) return nullptr;
    if (!current(slot->life)) {
        if (const BeforeImage* image = store_->edge_history().at(id.value, snapshot_)) {
            return image->property(key);
        }
    }
    return store_->edge_properties().get(id.value, key);
}

// Created nodes are skipped because for_each_node_with_label visits created_nodes separately, and
// bitmap members are skipped because the bitmap walk already checks them; what is left are
// snapshot nodes whose overlay entry added the label.
std::vector<NodeId> ReadView::overlay_label_gains(uint32_t label) const {
    std::vector<NodeId> gains;
    const NodeBitmap* members = store_->label_members(label);
    overlay_->for_each_node_entry([&](NodeId id, const OverlayNode& entry) {
        if (entry.created || entry.deleted || !entry.has_label(label)) return;
        if (!members || !members->test(id.value)) gains.push_back(id);
    });
    // Sorted ascending so for_each_node_with_label can merge these ids into the bitmap's ascending
    // walk.
    std::sort(gains.begin(), gains.end());
    return gains;
}

uint64_t ReadView::degree(NodeId id, Direction direction) const {
    const NodeSlot* slot = store_->node_slot(id);
    if (!slot) return 0;
    // Exact lists let sizes stand for degrees; Both adds out and in, so a self-loop counts twice,
    // matching the scan below.
    if (adjacency_exact()) {
        uint64_t count = 0;
        if (direction != Direction::Incoming) count += slot->out.size();
        if (direction != Direction::Outgoing) count += slot->in.size();
        return count;
    }
    uint64_t count = 0;
    for_each_edge(id, direction, [&count](EdgeId, NodeId) { ++count; });
    return count;
}

uint64_t ReadView::node_count() const {
    // At the newest epoch the store total plus the overlay delta is exact; for example 10 stored
    // nodes with 2 created and 1 deleted gives 10 + 1 = 11. Older snapshots must scan.
    if (at_newest()) {
        return store_->node_count() + (overlay_ ? overlay_->node_delta() : 0);
    }
    uint64_t count = 0;
    for_each_node([&](NodeId) { ++count; });
    return count;
}

uint64_t ReadView::edge_count() const {
    if (at_newest()) {
        return store_->edge_count() + (overlay_ ? overlay_->edge_delta() : 0);
    }
    uint64_t count = 0;
    for_each_edge_id([&](EdgeId) { ++count; });
    return count;
}

namespace {

// Takes a function that feeds key ids and values to a callback, turns the ids into key text, and
// sorts by that text rather than by key id.
PropertyList sorted_properties(const LpgStore& store, auto&& for_each) {
    PropertyList properties;
    for_each([&](uint32_t key, const Value& value) {
        properties.emplace_back(PropertyKey(store.property_key_text(key)), value);
    });
    std::sort(properties.begin(), properties.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return properties;
}

}  // namespace

std::optional<Node> ReadView::node(NodeId id) const {
    if (!has_node(id)) return std::nullopt;
    Node node;
    node.id = id;
    std::vector<uint32_t> labels;
    node_labels(id, labels);
    for (uint32_t label : labels) node.labels.push_back(store_->label_text(label));
    node.properties = sorted_properties(
        *store_, [&](auto&& f) { for_each_node_property(id, f); });
    return node;
}

std::optional<Edge> ReadView::edge_record(EdgeId id) const {
    // edge() returns the overlay's ends for a changed or created edge, so endpoints and type
    // follow the writer's view.
    const EdgeSlot* slot = edge(id);
    if (!slot) return std::nullopt;
    Edge edge;
    edge.id = id;
    edge.src = slot->src;
    edge.dst = slot->dst;
    edge.edge_type = store_->edge_type_text(slot->type_id);
    edge.properties = sorted_properties(
        *store_, [&](auto&& f) { for_each_edge_property(id, f); });
    return edge;
}

}  // namespace korvane
