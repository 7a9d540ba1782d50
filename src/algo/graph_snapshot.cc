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
    if (!g.build_forward_by_edge_id(source)) g.build_forward_by_node(source);
    if (with_reverse) g.build_reverse();
    return g;
}

void GraphSnapshot::build_forward_by_node(const GraphSource& source) {
    const size_t n = index_.size();
    out_offsets_.resize(n + 1);
    out_offsets_[0] = 0;
    std::vector<std::pair<NodeId, EdgeId>> buffer;
    for (Index u = 0; u < n; ++u) {
        buffer.clear();
        source.out_edges(index_.node(u), buffer);
        for (const auto& [neighbour, edge] : buffer) {
            Index v = index_.find(neighbour);
            if (v == kNoIndex) continue;
            targets_.push_back(v);
            edges_.push_back(edge);
        }
        out_offsets_[u + 1] = targets_.size();
    }
}

// One pass over the edges in id order, then a counting sort by source: each node's slice keeps
// id order, which the source guarantees is its adjacency order.
bool GraphSnapshot::build_forward_by_edge_id(const GraphSource& source) {
    std::vector<Index> sources;
    std::vector<Index> targets;
    std::vector<EdgeId> edges;
    sources.reserve(source.edge_count_hint());
    targets.reserve(source.edge_count_hint());
    edges.reserve(source.edge_count_hint());
    const bool ordered = source.edges_in_id_order([&](NodeId from, NodeId to, EdgeId edge) {
        Index u = index_.find(from);
        Index v = index_.find(to);
        if (u == kNoIndex || v == kNoIndex) return;
        sources.push_back(u);
        targets.push_back(v);
        edges.push_back(edge);
    });
    if (!ordered) return false;
    const size_t n = index_.size();
    out_offsets_.assign(n + 1, 0);
    for (Index u : sources) ++out_offsets_[u + 1];
    for (size_t i = 0; i < n; ++i) out_offsets_[i + 1] += out_offsets_[i];
    targets_.resize(targets.size());
    edges_.resize(edges.size());
    std::vector<size_t> next(out_offsets_.begin(), out_offsets_.end() - 1);
    for (size_t i = 0; i < sources.size(); ++i) {
        size_t slot = next[sources[i]]++;
        targets_[slot] = targets[i];
        edges_[slot] = edges[i];
    }
    return true;
}

std::shared_ptr<const GraphSnapshot> GraphSnapshot::of(const GraphSource& source,
                                                       bool with_reverse) {
    if (auto cached = source.cached_snapshot(with_reverse)) return cached;
    if (auto forward = with_reverse ? source.cached_snapshot(false) : nullptr) {
        // Same graph without the reverse lists: add them to a copy instead of starting over.
        auto extended = std::make_shared<GraphSnapshot>(*forward);
        extended->build_reverse();
        source.remember_snapshot(extended);
        return extended;
    }
    auto built = std::make_shared<const GraphSnapshot>(build(source, with_reverse));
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
