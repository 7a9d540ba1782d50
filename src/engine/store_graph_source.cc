#include "engine/store_graph_source.h"

#include "algo/edge_weight.h"

namespace korvane {

std::vector<NodeId> StoreGraphSource::node_ids() const {
    std::vector<NodeId> ids;
    ids.reserve(view_.node_count());
    view_.for_each_node([&](NodeId id) { ids.push_back(id); });
    return ids;
}

void StoreGraphSource::out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Outgoing,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

void StoreGraphSource::in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Incoming,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

bool StoreGraphSource::edges_in_id_order(
    const std::function<void(NodeId, NodeId, EdgeId)>& visit) const {
    const LpgStore& store = view_.store();
    if (!store.adjacency_in_id_order() || view_.overlay()) return false;
    const uint64_t end = store.edge_slot_count();
    const uint64_t snapshot = view_.snapshot();
    for (uint64_t i = 0; i < end; ++i) {
        const EdgeSlot* slot = store.edge_slot(EdgeId{i});
        if (slot->life.visible_at(snapshot)) visit(slot->src, slot->dst, EdgeId{i});
    }
    return true;
}

void StoreGraphSource::edge_numbers(std::string_view key, std::span<const EdgeId> edges,
                                    double fallback, std::span<double> out) const {
    auto key_id = view_.store().find_property_key(key);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Value* v = key_id ? view_.edge_property(edges[i], *key_id) : nullptr;
        out[i] = v ? algo::numeric_or(*v, fallback) : fallback;
    }
}

Value StoreGraphSource::node_property(NodeId id, std::string_view key) const {
    auto key_id = view_.store().find_property_key(key);
    const Value* v = key_id ? view_.node_property(id, *key_id) : nullptr;
    return v ? *v : Value();
}

std::shared_ptr<const algo::GraphSnapshot> StoreGraphSource::cached_snapshot(
    bool with_reverse) const {
    if (!cache_) return nullptr;
    return cache_->get(view_.snapshot(), view_.store().topology_epoch(), with_reverse);
}

void StoreGraphSource::remember_snapshot(
    std::shared_ptr<const algo::GraphSnapshot> snapshot) const {
    if (cache_) cache_->put(view_.snapshot(), std::move(snapshot));
}

std::shared_ptr<const algo::GraphSnapshot> GraphSnapshotCache::get(uint64_t epoch,
                                                                   uint64_t topology_epoch,
                                                                   bool with_reverse) const {
    std::lock_guard lock(mutex_);
    // The shape last changed at topology_epoch: both snapshots at or after it see the same one.
    const bool same_shape = topology_epoch <= std::min(epoch_, epoch);
    if (!snapshot_ || !same_shape || (with_reverse && !snapshot_->has_reverse())) {
        return nullptr;
    }
    return snapshot_;
}

void GraphSnapshotCache::put(uint64_t epoch, std::shared_ptr<const algo::GraphSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    epoch_ = epoch;
    snapshot_ = std::move(snapshot);
}

}  // namespace korvane
