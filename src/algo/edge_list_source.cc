/*
 * Serves a graph held as aligned source and target arrays to the snapshot builder and the
 * algorithms. Edge lookups go through GraphSnapshot::of, which on first use builds the compact
 * graph by scanning edges_in_id_range and hands it back through remember_snapshot, so later calls
 * reuse cached_snapshot. Named per-edge number columns are read by edge id under their own mutex.
 */
#include "algo/edge_list_source.h"

#include <algorithm>

namespace korvane::algo {

EdgeListSource::EdgeListSource(size_t node_count, std::vector<uint32_t> sources,
                               std::vector<uint32_t> targets)
    : node_count_(node_count), sources_(std::move(sources)), targets_(std::move(targets)) {}

void EdgeListSource::set_edge_numbers(std::string name, std::vector<double> values) {
    std::lock_guard lock(columns_mutex_);
    columns_[std::move(name)] = std::move(values);
}

std::vector<NodeId> EdgeListSource::node_ids() const {
    std::vector<NodeId> ids;
    ids.reserve(node_count_);
    for (uint64_t i = 0; i < node_count_; ++i) ids.emplace_back(i);
    return ids;
}

void EdgeListSource::out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    auto g = GraphSnapshot::of(*this);
    if (id.value >= node_count_) return;
    // node_ids lists 0..n-1 in order, so a node's index equals its id and the id casts straight to
    // an index.
    Index u = static_cast<Index>(id.value);
    for (size_t s = g->out_begin(u); s < g->out_end(u); ++s) {
        out.emplace_back(NodeId(g->target(s)), g->edge(s));
    }
}

void EdgeListSource::in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    auto g = GraphSnapshot::of(*this, /*with_reverse=*/true);
    if (id.value >= node_count_) return;
    Index v = static_cast<Index>(id.value);
    auto sources = g->in(v);
    auto slots = g->in_slots(v);
    for (size_t k = 0; k < sources.size(); ++k) {
        out.emplace_back(NodeId(sources[k]), g->edge(slots[k]));
    }
}

bool EdgeListSource::edges_in_id_range(uint64_t begin, uint64_t end, const NodeIndex& index,
                                       EdgeColumns& out) const {
    // Callers may ask for a range past the last edge; clamping keeps the reads inside both lists.
    end = std::min<uint64_t>(end, sources_.size());
    for (uint64_t i = begin; i < end; ++i) {
        const Index u = index.find(NodeId(sources_[i]));
        const Index v = index.find(NodeId(targets_[i]));
        if (u != kNoIndex && v != kNoIndex) out.push_back(u, v, EdgeId(i));
    }
    // Ids are scanned in ascending order, which is each node's adjacency order, so the scan is
    // always usable.
    return true;
}

void EdgeListSource::edge_numbers(std::string_view key, std::span<const EdgeId> edges,
                                  double fallback, std::span<double> out) const {
    std::lock_guard lock(columns_mutex_);
    auto column = columns_.find(key);
    for (size_t i = 0; i < edges.size(); ++i) {
        // A missing column gives fallback for every edge; a present one is indexed by edge id, so
        // it must hold at least edge_count numbers.
        out[i] = column == columns_.end() ? fallback : column->second[edges[i].value];
    }
}

std::shared_ptr<const GraphSnapshot> EdgeListSource::cached_snapshot(bool with_reverse) const {
    std::lock_guard lock(mutex_);
    // A snapshot without reverse lists cannot serve a with_reverse request; returning null lets
    // GraphSnapshot::of extend a copy of it.
    if (!snapshot_ || (with_reverse && !snapshot_->has_reverse())) return nullptr;
    return snapshot_;
}

void EdgeListSource::remember_snapshot(std::shared_ptr<const GraphSnapshot> snapshot) const {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
}

}  // namespace korvane::algo
