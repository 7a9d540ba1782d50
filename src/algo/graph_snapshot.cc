#include "algo/graph_snapshot.h"

#include <algorithm>
#include <thread>

namespace korvane::algo {

namespace {
// Ids denser than this share of the id range use the id-indexed array.
constexpr uint64_t kDenseSlack = 4;
constexpr uint64_t kDenseMinimum = 1024;
// The least number of edges worth another thread in a build. Measured on a busy two-core
// machine, a second thread at a million edges made the build slower (waiting for a core costs
// more than the half pass saves), so only far larger graphs are split.
constexpr uint64_t kEdgesPerThread = 4'000'000;

size_t parts_for(uint64_t edges, size_t threads) {
    if (threads > 0) return threads;
    const uint64_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<size_t>(std::clamp<uint64_t>(edges / kEdgesPerThread, 1, hardware));
}

// Runs work(p) for p in [0, parts), part 0 on the calling thread.
template <typename Work>
void on_parts(size_t parts, Work&& work) {
    std::vector<std::jthread> helpers;
    for (size_t p = 1; p < parts; ++p) helpers.emplace_back([&work, p] { work(p); });
    work(0);
}

// A stable counting sort of keys in [0, n) that come in consecutive parts: fills offsets
// (n + 1 entries, where key k's items start) and returns, per part, the slot where that
// part's next item of each key goes. Parts are counted in parallel.
std::vector<std::vector<uint32_t>> counting_sort_cursors(
    const std::vector<std::span<const Index>>& keys, size_t n, std::vector<size_t>& offsets) {
    std::vector<std::vector<uint32_t>> cursors(keys.size());
    on_parts(keys.size(), [&](size_t p) {
        cursors[p].assign(n, 0);
        for (Index k : keys[p]) ++cursors[p][k];
    });
    offsets.resize(n + 1);
    size_t total = 0;
    for (size_t k = 0; k < n; ++k) {
        offsets[k] = total;
        for (std::vector<uint32_t>& part : cursors) {
            const uint32_t count = part[k];
            part[k] = static_cast<uint32_t>(total);
            total += count;
        }
    }
    offsets[n] = total;
    return cursors;
}
}  // namespace

NodeIndex::NodeIndex(std::vector<NodeId> nodes) : nodes_(std::move(nodes)) {
    uint64_t max_id = 0;
    for (NodeId id : nodes_) max_id = std::max(max_id, id.value);
    use_dense_ = nodes_.empty() || fits_dense(max_id, nodes_.size());
    identity_ = true;
    for (Index i = 0; i < nodes_.size() && identity_; ++i) identity_ = nodes_[i].value == i;
    if (identity_) return;
    if (use_dense_) {
        dense_.assign(nodes_.empty() ? 0 : max_id + 1, kNoIndex);
        for (Index i = 0; i < nodes_.size(); ++i) dense_[nodes_[i].value] = i;
    } else {
        sparse_.reserve(nodes_.size());
        for (Index i = 0; i < nodes_.size(); ++i) sparse_.emplace(nodes_[i].value, i);
    }
}

bool NodeIndex::fits_dense(uint64_t max_id, size_t count) const {
    return max_id < kDenseSlack * count + kDenseMinimum;
}

bool NodeIndex::append(std::span<const NodeId> ids) {
    if (ids.empty()) return true;
    if (!std::ranges::is_sorted(ids) || std::ranges::adjacent_find(ids) != ids.end() ||
        (!nodes_.empty() && ids.front() <= nodes_.back())) {
        return false;
    }
    const size_t count = nodes_.size() + ids.size();
    if (identity_) {
        // Ids that go on from the last keep positions equal to ids.
        if (ids.back().value != count - 1) return false;
    } else if (use_dense_ && !fits_dense(ids.back().value, count)) {
        return false;
    }
    for (NodeId id : ids) {
        const auto at = static_cast<Index>(nodes_.size());
        nodes_.push_back(id);
        if (identity_) continue;
        if (use_dense_) {
            if (id.value >= dense_.size()) dense_.resize(id.value + 1, kNoIndex);
            dense_[id.value] = at;
        } else {
            sparse_.emplace(id.value, at);
        }
    }
    return true;
}

Index NodeIndex::find_sparse(NodeId id) const {
    auto it = sparse_.find(id.value);
    return it == sparse_.end() ? kNoIndex : it->second;
}

GraphSnapshot GraphSnapshot::build(const GraphSource& source, bool with_reverse,
                                   size_t threads) {
    GraphSnapshot g;
    g.index_ = NodeIndex(source.node_ids());
    if (!g.build_forward_by_edge_id(source, threads)) g.build_forward_by_node(source);
    if (with_reverse) g.build_reverse(threads);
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

// Edges in id order, scanned in consecutive id ranges (one per thread), then a stable counting
// sort by source: each node's slice keeps id order, which the source guarantees is its
// adjacency order.
bool GraphSnapshot::build_forward_by_edge_id(const GraphSource& source, size_t threads) {
    const uint64_t end = source.edge_id_end();
    const size_t parts = parts_for(end, threads);
    std::vector<EdgeColumns> columns(parts);
    std::vector<char> ordered(parts, 0);
    on_parts(parts, [&](size_t p) {
        const uint64_t from = end * p / parts;
        const uint64_t to = end * (p + 1) / parts;
        columns[p].sources.reserve(to - from);
        columns[p].targets.reserve(to - from);
        columns[p].edges.reserve(to - from);
        ordered[p] = source.edges_in_id_range(from, to, index_, columns[p]);
    });
    if (std::ranges::find(ordered, 0) != ordered.end()) return false;
    std::vector<std::span<const Index>> keys;
    for (const EdgeColumns& part : columns) keys.emplace_back(part.sources);
    auto cursors = counting_sort_cursors(keys, index_.size(), out_offsets_);
    targets_.resize(out_offsets_.back());
    edges_.resize(out_offsets_.back());
    on_parts(parts, [&](size_t p) {
        const EdgeColumns& part = columns[p];
        std::vector<uint32_t>& next = cursors[p];
        for (size_t i = 0; i < part.size(); ++i) {
            const uint32_t slot = next[part.sources[i]]++;
            targets_[slot] = part.targets[i];
            edges_[slot] = part.edges[i];
        }
    });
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
    // Not const itself: the cache may patch it in place once no call holds it.
    auto built = std::make_shared<GraphSnapshot>(build(source, with_reverse));
    source.remember_snapshot(built);
    return built;
}

// Stable counting sort of the forward slots by target, the slots split at node boundaries
// into one range per thread; walking sources in ascending order keeps each in-list ordered by
// source index, then by the source's adjacency order.
void GraphSnapshot::build_reverse(size_t threads) {
    const size_t n = node_count();
    const size_t parts = parts_for(edge_count(), threads);
    std::vector<Index> first_node(parts + 1, static_cast<Index>(n));
    std::vector<std::span<const Index>> keys;
    for (size_t p = 0; p < parts; ++p) {
        first_node[p] = static_cast<Index>(n * p / parts);
    }
    for (size_t p = 0; p < parts; ++p) {
        const size_t from = out_offsets_[first_node[p]];
        keys.emplace_back(targets_.data() + from, out_offsets_[first_node[p + 1]] - from);
    }
    auto cursors = counting_sort_cursors(keys, n, in_offsets_);
    sources_.resize(edge_count());
    in_slot_of_.resize(edge_count());
    on_parts(parts, [&](size_t p) {
        std::vector<uint32_t>& next = cursors[p];
        for (Index u = first_node[p]; u < first_node[p + 1]; ++u) {
            for (size_t s = out_begin(u); s < out_end(u); ++s) {
                const uint32_t at = next[targets_[s]]++;
                sources_[at] = u;
                in_slot_of_[at] = static_cast<uint32_t>(s);
            }
        }
    });
}

std::vector<Index> GraphSnapshot::slot_sources() const {
    std::vector<Index> sources(edge_count());
    for (Index u = 0; u < node_count(); ++u) {
        for (size_t s = out_begin(u); s < out_end(u); ++s) sources[s] = u;
    }
    return sources;
}

}  // namespace korvane::algo
