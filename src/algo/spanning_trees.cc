#include "algo/spanning_trees.h"

#include <algorithm>
#include <queue>

#include "algo/radix_sort.h"
#include "algo/union_find.h"

namespace korvane::algo {

namespace {

// Every edge is a candidate, parallel and opposite edges included, in the order a walk over
// the out-lists in node-set order meets them (slot order), keyed by weight and carrying its
// slot and source; a self-loop never joins two trees.
std::vector<KeyedItem> every_edge(const GraphSnapshot& g, const std::vector<double>& weights) {
    std::vector<KeyedItem> candidates;
    candidates.reserve(g.edge_count());
    for (Index u = 0; u < g.node_count(); ++u) {
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            if (g.target(s) != u) {
                candidates.push_back({ordered_bits(weights[s]), static_cast<uint32_t>(s), u});
            }
        }
    }
    return candidates;
}

struct PrimEntry {
    double weight;
    Index tree_end;
    Index other_end;
    uint32_t slot;
    bool operator>(const PrimEntry& other) const { return weight > other.weight; }
};

}  // namespace

MstResult kruskal(const GraphSource& source, PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    MstResult result;
    if (n == 0) return result;
    const std::vector<double> weights = gather_weights(source, g, weight);
    std::vector<KeyedItem> candidates = every_edge(g, weights);
    stable_sort_by_key(candidates);
    UnionFind sets(n);
    for (const auto& [key, slot, u] : candidates) {
        if (result.edges.size() + 1 >= n) break;
        const Index v = g.target(slot);
        if (!sets.unite(u, v)) continue;
        result.edges.push_back({g.node(u), g.node(v), g.edge(slot), weights[slot]});
        result.total_weight += weights[slot];
    }
    return result;
}

MstResult prim(const GraphSource& source, PropertyName weight, std::optional<NodeId> start) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    MstResult result;
    if (n == 0) return result;
    Index root = start ? g.index_of(*start) : 0;
    if (root == kNoIndex) return result;
    std::vector<double> weights = gather_weights(source, g, weight);
    std::vector<char> in_tree(n, 0);
    std::priority_queue<PrimEntry, std::vector<PrimEntry>, std::greater<>> heap;
    // Offers t's out-edges and in-edges whose other end is outside the tree; in-edges come in
    // node-set order of their source, as a walk over every out-list would find them.
    auto offer = [&](Index t) {
        for (size_t s = g.out_begin(t); s < g.out_end(t); ++s) {
            Index v = g.target(s);
            if (!in_tree[v]) heap.push({weights[s], t, v, static_cast<uint32_t>(s)});
        }
        auto sources = g.in(t);
        auto slots = g.in_slots(t);
        for (size_t k = 0; k < sources.size(); ++k) {
            if (!in_tree[sources[k]]) heap.push({weights[slots[k]], t, sources[k], slots[k]});
        }
    };
    in_tree[root] = 1;
    offer(root);
    while (result.edges.size() + 1 < n && !heap.empty()) {
        PrimEntry top = heap.top();
        heap.pop();
        if (in_tree[top.other_end]) continue;
        in_tree[top.other_end] = 1;
        result.edges.push_back(
            {g.node(top.tree_end), g.node(top.other_end), g.edge(top.slot), top.weight});
        result.total_weight += top.weight;
        offer(top.other_end);
    }
    return result;
}

}  // namespace korvane::algo
