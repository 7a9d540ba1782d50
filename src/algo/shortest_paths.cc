/*
 * Each public routine snapshots the source, maps node ids to dense indexes, gathers one weight per
 * out-edge slot, runs over those arrays and converts results back to node ids. Dijkstra, its
 * single-target form and A* share the lazy-deletion heap and the Labels record. Bellman-Ford
 * reuses Labels with per-slot tails. The path_to methods rebuild a hash map of predecessors on
 * every call and walk back to the source.
 */
#include "algo/shortest_paths.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>

#include <boost/unordered/unordered_flat_map.hpp>

namespace korvane::algo {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Binary min-heap of (key, node) ordered by the key alone, with lazy deletion.
using HeapEntry = std::pair<double, Index>;
struct KeyGreater {
    // Only the key is compared, so entries of different nodes with equal keys leave the heap in an
    // unspecified order.
    bool operator()(const HeapEntry& a, const HeapEntry& b) const { return a.first > b.first; }
};
using MinHeap = std::priority_queue<HeapEntry, std::vector<HeapEntry>, KeyGreater>;

// Tentative distances and predecessors per node index.
struct Labels {
    explicit Labels(size_t n) : distance(n, kInfinity), reached(n, 0), predecessor(n, kNoIndex) {}
    std::vector<double> distance;
    std::vector<char> reached;
    std::vector<Index> predecessor;
    double target_key = kInfinity;  // key of the target's entry when an early exit stopped

    bool improves(Index v, double candidate) const {
        // Strictly smaller only: an equal candidate keeps the earlier predecessor, and a
        // zero-weight edge back into the start never relabels it.
        return !reached[v] || candidate < distance[v];
    }
    void set(Index v, double d, Index from) {
        distance[v] = d;
        reached[v] = 1;
        predecessor[v] = from;
    }
};

// Walks predecessors back from target to start; absent if the chain breaks or runs longer
// than the node count (a predecessor cycle).
std::optional<std::vector<NodeId>> trace_path(const GraphSnapshot& g, const Labels& labels,
                                              Index start, Index target) {
    std::vector<NodeId> path{g.node(target)};
    Index at = target;
    while (at != start) {
        at = labels.predecessor[at];
        // A chain longer than the node count must repeat a node, so the walk stops instead of
        // looping; kNoIndex means the chain reached a node with no predecessor before reaching
        // start.
        if (at == kNoIndex || path.size() > g.node_count()) return std::nullopt;
        path.push_back(g.node(at));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Runs Dijkstra from start; stops early when `target` is popped.
Labels run_dijkstra(const GraphSnapshot& g, const std::vector<double>& weights, Index start,
                    Index target) {
    Labels labels(g.node_count());
    labels.set(start, 0.0, kNoIndex);
    MinHeap heap;
    heap.push({0.0, start});
    while (!heap.empty()) {
        auto [d, u] = heap.top();
        heap.pop();
        // Tested before the stale check, so target_key is the key of the target's first entry to
        // leave the heap; passing kNoIndex as target never matches and the search runs until the
        // heap is empty.
        if (u == target) {
            labels.target_key = d;
            break;
        }
        // A node pushed several times keeps only the entry matching its current distance; older,
        // larger keys are skipped.
        if (labels.distance[u] < d) continue;  // stale entry
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            Index v = g.target(s);
            double candidate = d + weights[s];
            if (labels.improves(v, candidate)) {
                labels.set(v, candidate, u);
                heap.push({candidate, v});
            }
        }
    }
    return labels;
}

template <typename Map>
std::optional<std::vector<NodeId>> walk_predecessors(const Map& predecessor, NodeId source,
                                                     NodeId target, size_t limit) {
    std::vector<NodeId> path{target};
    NodeId at = target;
    while (at != source) {
        auto it = predecessor.find(at.value);
        // limit is the number of distance entries, so a chain longer than that repeats a node and
        // is abandoned.
        if (it == predecessor.end() || path.size() > limit) return std::nullopt;
        at = NodeId(it->second);
        path.push_back(at);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

boost::unordered_flat_map<uint64_t, uint64_t> as_map(const NodeValues<NodeId>& values) {
    boost::unordered_flat_map<uint64_t, uint64_t> map;
    map.reserve(values.size());
    for (const auto& [node, predecessor] : values) map.emplace(node.value, predecessor.value);
    return map;
}

bool has_entry(const NodeValues<double>& values, NodeId node) {
    return std::any_of(values.begin(), values.end(), [&](const auto& e) { return e.first == node; });
}

}  // namespace

std::optional<std::vector<NodeId>> DijkstraResult::path_to(NodeId source, NodeId target) const {
    if (!has_entry(distances, target)) return std::nullopt;
    if (source == target) return std::vector<NodeId>{source};
    // source need not be the node the run started from; if the chain ends before reaching it, the
    // result is absent.
    return walk_predecessors(as_map(predecessors), source, target, distances.size());
}

std::optional<std::vector<NodeId>> BellmanFordResult::path_to(NodeId target) const {
    if (!has_entry(distances, target)) return std::nullopt;
    if (source == target) return std::vector<NodeId>{target};
    return walk_predecessors(as_map(predecessors), source, target, distances.size());
}

std::optional<double> FloydWarshallResult::distance(NodeId source, NodeId target) const {
    Index i = index.find(source);
    Index j = index.find(target);
    if (i == kNoIndex || j == kNoIndex) return std::nullopt;
    // Row-major: with 4 nodes, source index 1 and target index 2 read entry 1 * 4 + 2 = 6.
    double d = matrix[size_t{i} * index.size() + j];
    if (d == kInfinity) return std::nullopt;
    return d;
}

DijkstraResult dijkstra(const GraphSource& source, NodeId start, PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    if (s == kNoIndex) return {};
    Labels labels = run_dijkstra(g, gather_weights(source, g, weight), s, kNoIndex);
    DijkstraResult result;
    for (Index v = 0; v < g.node_count(); ++v) {
        if (!labels.reached[v]) continue;
        result.distances.emplace_back(g.node(v), labels.distance[v]);
        // The start is skipped because its predecessor may be kNoIndex; every other reached node
        // received a predecessor when it was reached.
        if (v != s) result.predecessors.emplace_back(g.node(v), g.node(labels.predecessor[v]));
    }
    return result;
}

std::optional<WeightedPath> dijkstra_path(const GraphSource& source, NodeId start, NodeId target,
                                          PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    Index t = g.index_of(target);
    if (s == kNoIndex || t == kNoIndex) return std::nullopt;
    Labels labels = run_dijkstra(g, gather_weights(source, g, weight), s, t);
    if (!labels.reached[t]) return std::nullopt;
    auto path = trace_path(g, labels, s, t);
    if (!path) return std::nullopt;
    // The distance is the popped key recorded by run_dijkstra.
    return WeightedPath{labels.target_key, std::move(*path)};
}

std::optional<WeightedPath> astar(const GraphSource& source, NodeId start, NodeId target,
                                  const Heuristic* heuristic, PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    Index t = g.index_of(target);
    if (s == kNoIndex || t == kNoIndex) return std::nullopt;
    std::vector<double> weights = gather_weights(source, g, weight);
    // Nodes the heuristic omits estimate 0.0; with no heuristic at all the search orders by
    // distance alone, like Dijkstra.
    std::vector<double> estimate(g.node_count(), 0.0);
    if (heuristic) {
        for (const auto& [node, h] : *heuristic) {
            if (Index i = g.index_of(node); i != kNoIndex) estimate[i] = h;
        }
    }
    Labels labels(g.node_count());
    labels.set(s, 0.0, kNoIndex);
    MinHeap heap;
    // Heap keys are distance plus estimate; the start's distance is 0.0, so its key is its
    // estimate alone.
    heap.push({estimate[s], s});
    // No closed set: a node popped again is expanded again.
    while (!heap.empty()) {
        Index u = heap.top().second;
        heap.pop();
        if (u == t) {
            auto path = trace_path(g, labels, s, t);
            if (!path) return std::nullopt;
            // Returns on the target's first pop, reporting its label distance rather than the heap
            // key, which includes the estimate.
            return WeightedPath{labels.distance[t], std::move(*path)};
        }
        double gu = labels.reached[u] ? labels.distance[u] : kInfinity;
        for (size_t e = g.out_begin(u); e < g.out_end(u); ++e) {
            Index v = g.target(e);
            double tentative = gu + weights[e];
            if (labels.improves(v, tentative)) {
                labels.set(v, tentative, u);
                heap.push({tentative + estimate[v], v});
            }
        }
    }
    return std::nullopt;
}

BellmanFordResult bellman_ford(const GraphSource& source, NodeId start, PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    BellmanFordResult result;
    result.source = start;
    Index s = g.index_of(start);
    if (s == kNoIndex) return result;
    const size_t n = g.node_count();
    std::vector<double> weights = gather_weights(source, g, weight);
    // slot_sources gives the tail of each slot, letting the passes scan edges in slot order
    // without walking out-lists.
    std::vector<Index> tail = g.slot_sources();
    Labels labels(n);
    labels.set(s, 0.0, kNoIndex);
    // At most n - 1 passes, the most edges a path without repeated nodes has; a single node runs
    // none.
    for (size_t pass = 0; pass + 1 < n; ++pass) {
        bool changed = false;
        for (size_t e = 0; e < g.edge_count(); ++e) {
            Index u = tail[e];
            if (!labels.reached[u]) continue;
            Index v = g.target(e);
            double candidate = labels.distance[u] + weights[e];
            if (labels.improves(v, candidate)) {
                labels.set(v, candidate, u);
                changed = true;
            }
        }
        // A pass without any improvement means all distances are settled, so later passes would
        // change nothing.
        if (!changed) break;
    }
    // One more scan: any edge between reached nodes that still improves its head shows a negative
    // cycle reachable from the start; distances stay as they stood after the passes.
    for (size_t e = 0; e < g.edge_count(); ++e) {
        Index u = tail[e];
        Index v = g.target(e);
        if (labels.reached[u] && labels.reached[v] &&
            labels.distance[u] + weights[e] < labels.distance[v]) {
            result.has_negative_cycle = true;
            break;
        }
    }
    for (Index v = 0; v < n; ++v) {
        if (!labels.reached[v]) continue;
        result.distances.emplace_back(g.node(v), labels.distance[v]);
        // The start gets a predecessor only if a relaxation lowered its own distance below 0.0.
        if (labels.predecessor[v] != kNoIndex) {
            result.predecessors.emplace_back(g.node(v), g.node(labels.predecessor[v]));
        }
    }
    return result;
}

FloydWarshallResult floyd_warshall(const GraphSource& source, PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<double> weights = gather_weights(source, g, weight);
    std::vector<double> dist(n * n, kInfinity);
    // The diagonal is zeroed first, so an edge from a node to itself replaces it only when its
    // weight is negative.
    for (size_t i = 0; i < n; ++i) dist[i * n + i] = 0.0;
    for (Index i = 0; i < n; ++i) {
        for (size_t e = g.out_begin(i); e < g.out_end(i); ++e) {
            double& entry = dist[size_t{i} * n + g.target(e)];
            // Of parallel edges between the same ordered pair, the lightest is kept.
            if (weights[e] < entry) entry = weights[e];
        }
    }
    // k is the outermost loop: after round k, entry (i, j) is the shortest path using only
    // intermediates 0..k.
    for (size_t k = 0; k < n; ++k) {
        const double* row_k = &dist[k * n];
        for (size_t i = 0; i < n; ++i) {
            double* row_i = &dist[i * n];
            double dik = row_i[k];
            // +infinity plus anything is never below an entry.
            if (dik == kInfinity) continue;
            for (size_t j = 0; j < n; ++j) {
                double candidate = dik + row_k[j];
                if (row_i[j] > candidate) row_i[j] = candidate;
            }
        }
    }
    return FloydWarshallResult{g.index(), std::move(dist)};
}

}  // namespace korvane::algo
