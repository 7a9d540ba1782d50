#include "algo/spanning_trees.h"

#include <algorithm>
#include <queue>

#include "algo/radix_sort.h"
#include "algo/union_find.h"

namespace korvane::algo {

namespace {

struct Candidate {
    double weight;
    Index u;
    Index v;
    uint32_t slot;
};

// Every edge is a candidate, parallel and opposite edges included, in the order a walk over
// the out-lists in node-set order meets them; a self-loop never joins two trees.
std::vector<Candidate> every_edge(const GraphSnapshot& g, const std::vector<double>& weights) {
    std::vector<Candidate> candidates;
    candidates.reserve(g.edge_count());
    for (Index u = 0; u < g.node_count(); ++u) {
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            Index v = g.target(s);
            if (v != u) candidates.push_back({weights[s], u, v, static_cast<uint32_t>(s)});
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
    std::vector<Candidate> candidates = every_edge(g, gather_weights(source, g, weight));
    std::vector<double> keys(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) keys[i] = candidates[i].weight;
    UnionFind sets(n);
    for (uint32_t position : stable_order_by_key(keys)) {
        const Candidate& c = candidates[position];
        if (result.edges.size() + 1 >= n) break;
        if (!sets.unite(c.u, c.v)) continue;
        result.edges.push_back({g.node(c.u), g.node(c.v), g.edge(c.slot), c.weight});
        result.total_weight += c.weight;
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
