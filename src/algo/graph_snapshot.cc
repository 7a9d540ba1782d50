#include "algo/graph_snapshot.h"

namespace korvane::algo {

namespace {
// Ids denser than this share of the id range use the id-indexed array.
constexpr uint64_t kDenseSlack = 4;
constexpr uint64_t kDenseMinimum = 1024;
}  // namespace

NodeIndex::NodeIndex(std::vector<NodeId> nodes) : nodes_(std::move(nodes)) {
    uint64_t max_id = 0;
    for (NodeId id : nodes_) max_id = std::max(max_id, id.value);
    use_dense_ = nodes_.empty() || max_id < kDenseSlack * nodes_.size() + kDenseMinimum;
    if (use_dense_) {
        dense_.assign(nodes_.empty() ? 0 : max_id + 1, kNoIndex);
        for (Index i = 0; i < nodes_.size(); ++i) dense_[nodes_[i].value] = i;
    } else {
        sparse_.reserve(nodes_.size());
        for (Index i = 0; i < nodes_.size(); ++i) sparse_.emplace(nodes_[i].value, i);
    }
}

Index NodeIndex::find(NodeId id) const {
    if (use_dense_) return id.value < dense_.size() ? dense_[id.value] : kNoIndex;
    auto it = sparse_.find(id.value);
    return it == sparse_.end() ? kNoIndex : it->second;
}

GraphSnapshot GraphSnapshot::build(const GraphSource& source, bool with_reverse) {
    GraphSnapshot g;
    g.index_ = NodeIndex(source.node_ids());
    const size_t n = g.index_.size();
    g.out_offsets_.resize(n + 1);
    g.out_offsets_[0] = 0;
    std::vector<std::pair<NodeId, EdgeId>> buffer;
    for (Index u = 0; u < n; ++u) {
        buffer.clear();
        source.out_edges(g.index_.node(u), buffer);
        for (const auto& [neighbour, edge] : buffer) {
            Index v = g.index_.find(neighbour);
            if (v == kNoIndex) continue;
            g.targets_.push_back(v);
            g.edges_.push_back(edge);
        }
        g.out_offsets_[u + 1] = g.targets_.size();
    }
    if (with_reverse) g.build_reverse();
    return g;
}

std::shared_ptr<const GraphSnapshot> GraphSnapshot::of(const GraphSource& source,
                                                       bool with_reverse) {
    if (auto cached = source.cached_snapshot(with_reverse)) return cached;
    // A snapshot that will be cached gets its reverse too, so that it serves every algorithm.
    auto built = std::make_shared<const GraphSnapshot>(
        build(source, with_reverse || source.caches_snapshots()));
    source.remember_snapshot(built);
    return built;
}

// Counting sort of the forward slots by target; walking sources in ascending order keeps each
// in-list ordered by source index, then by the source's adjacency order.
void GraphSnapshot::build_reverse() {
    const size_t n = node_count();
    const size_t m = edge_count();
    in_offsets_.assign(n + 1, 0);
    for (Index v : targets_) ++in_offsets_[v + 1];
    for (size_t i = 0; i < n; ++i) in_offsets_[i + 1] += in_offsets_[i];
    sources_.resize(m);
    in_slot_of_.resize(m);
    std::vector<size_t> cursor(in_offsets_.begin(), in_offsets_.end() - 1);
    for (Index u = 0; u < n; ++u) {
        for (size_t s = out_begin(u); s < out_end(u); ++s) {
            size_t at = cursor[targets_[s]]++;
            sources_[at] = u;
            in_slot_of_[at] = static_cast<uint32_t>(s);
        }
    }
}

std::vector<Index> GraphSnapshot::slot_sources() const {
    std::vector<Index> sources(edge_count());
    for (Index u = 0; u < node_count(); ++u) {
        for (size_t s = out_begin(u); s < out_end(u); ++s) sources[s] = u;
    }
    return sources;
}

}  // namespace korvane::algo
