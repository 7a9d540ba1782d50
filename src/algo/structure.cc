/*
 * Builds a deduplicated undirected neighbour list from a snapshot that carries in-edges, then runs
 * either an iterative low-link depth-first search or bucket peeling over it. articulation_points
 * and bridges share LowLinkSearch and differ in the callback run as each tree child finishes, plus
 * a root test for cut vertices. kcore_decomposition orders nodes by degree with a counting sort
 * and peels them.
 */
#include "algo/structure.h"

#include <algorithm>

namespace korvane::algo {

namespace {

constexpr uint32_t kUnset = UINT32_MAX;

// Deduplicated undirected neighbour lists: out-neighbours first, then in-neighbours.
struct SimpleGraph {
    std::vector<size_t> offsets;
    std::vector<Index> neighbours;
    std::span<const Index> of(Index u) const {
        return {neighbours.data() + offsets[u], offsets[u + 1] - offsets[u]};
    }
};

SimpleGraph underlying_simple_graph(const GraphSnapshot& g) {
    const size_t n = g.node_count();
    SimpleGraph simple;
    simple.offsets.assign(n + 1, 0);
    // Each edge appears once in an out-list and once in an in-list, so the list holds at most
    // twice the edge count.
    simple.neighbours.reserve(2 * g.edge_count());
    std::vector<Index> seen_by(n, kNoIndex);
    auto add = [&](Index u, Index v) {
        // Stamping seen_by[v] with the current u removes duplicates without clearing between
        // nodes, because all of u's neighbours are added consecutively; with out-edges 2->5, 2->5
        // and in-edge 5->2, node 2 lists 5 once.
        if (seen_by[v] == u) return;
        seen_by[v] = u;
        simple.neighbours.push_back(v);
    };
    for (Index u = 0; u < n; ++u) {
        for (Index v : g.out(u)) add(u, v);
        for (Index v : g.in(u)) add(u, v);
        simple.offsets[u + 1] = simple.neighbours.size();
    }
    return simple;
}

// Iterative depth-first search computing discovery times and low values; on_finish(p, u) runs
// when u finishes with parent p, after low(p) took low(u) into account.
struct LowLinkSearch {
    explicit LowLinkSearch(size_t n)
        : discovery(n, kUnset), low(n, kUnset), parent(n, kNoIndex), tree_children(n, 0) {}
    std::vector<uint32_t> discovery;
    std::vector<uint32_t> low;
    std::vector<Index> parent;
    std::vector<uint32_t> tree_children;

    template <typename OnFinish>
    void run(const SimpleGraph& graph, OnFinish on_finish) {
        struct Frame {
            Index node;
            size_t cursor;
        };
        std::vector<Frame> stack;
        uint32_t counter = 0;
        const size_t n = discovery.size();
        for (Index root = 0; root < n; ++root) {
            if (discovery[root] != kUnset) continue;
            discovery[root] = low[root] = counter++;
            stack.push_back({root, graph.offsets[root]});
            while (!stack.empty()) {
                Frame& top = stack.back();
                Index u = top.node;
                if (top.cursor < graph.offsets[u + 1]) {
                    // The cursor advances through the reference before push_back, since a
                    // reallocating push would invalidate top; after the push only continue
                    // follows.
                    Index v = graph.neighbours[top.cursor++];
                    if (discovery[v] == kUnset) {
                        parent[v] = u;
                        ++tree_children[u];
                        discovery[v] = low[v] = counter++;
                        stack.push_back({v, graph.offsets[v]});
                    } else if (v != parent[u]) {
                        low[u] = std::min(low[u], discovery[v]);
                    }
                    continue;
                }
                stack.pop_back();
                if (Index p = parent[u]; p != kNoIndex) {
                    low[p] = std::min(low[p], low[u]);
                    on_finish(p, u);
                }
            }
        }
    }
};

}  // namespace

std::vector<NodeId> KCoreResult::k_core(uint64_t k) const {
    std::vector<NodeId> nodes;
    for (const auto& [node, core] : core_numbers) {
        if (core >= k) nodes.push_back(node);
    }
    return nodes;
}

std::vector<NodeId> articulation_points(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    SimpleGraph simple = underlying_simple_graph(g);
    const size_t n = g.node_count();
    LowLinkSearch search(n);
    std::vector<char> cut(n, 0);
    search.run(simple, [&](Index p, Index u) {
        // A non-root p is a cut vertex when some child's subtree reaches no node discovered before
        // p; roots are judged by their child count instead.
        if (search.parent[p] != kNoIndex && search.low[u] >= search.discovery[p]) cut[p] = 1;
    });
    std::vector<NodeId> points;
    for (Index i = 0; i < n; ++i) {
        bool root_with_two_children = search.parent[i] == kNoIndex && search.tree_children[i] >= 2;
        if (cut[i] || root_with_two_children) points.push_back(g.node(i));
    }
    return points;
}

std::vector<std::pair<NodeId, NodeId>> bridges(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    SimpleGraph simple = underlying_simple_graph(g);
    LowLinkSearch search(g.node_count());
    std::vector<std::pair<NodeId, NodeId>> found;
    search.run(simple, [&](Index p, Index u) {
        // low(u) above discovery(p) means no back edge from u's subtree reaches p or anything
        // earlier, so removing the p-u relation disconnects u.
        if (search.discovery[p] < search.low[u]) {
            found.emplace_back(g.node(std::min(p, u)), g.node(std::max(p, u)));
        }
    });
    return found;
}

// Bucket peeling (Batagelj-Zaversnik): nodes sorted by degree, each removal lowers the degree
// of its not-yet-removed neighbours that lie above the current level by one bucket.
KCoreResult kcore_decomposition(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    SimpleGraph simple = underlying_simple_graph(g);
    const size_t n = g.node_count();
    KCoreResult result;
    if (n == 0) return result;
    std::vector<uint32_t> degree(n);
    uint32_t max_degree = 0;
    for (Index u = 0; u < n; ++u) {
        degree[u] = static_cast<uint32_t>(simple.of(u).size());
        max_degree = std::max(max_degree, degree[u]);
    }
    // Counting sort by degree: with degrees 1, 2, 1 the counts land at slots 2 and 3, and the
    // prefix sums give bucket starts 0, 0, 2, 3.
    std::vector<size_t> bucket_start(max_degree + 2, 0);
    for (uint32_t d : degree) ++bucket_start[d + 1];
    for (size_t d = 0; d <= max_degree; ++d) bucket_start[d + 1] += bucket_start[d];
    std::vector<Index> order(n);
    std::vector<size_t> position(n);
    {
        // A copy without the last slot, used as per-bucket insertion cursors so bucket_start keeps
        // the starts.
        std::vector<size_t> cursor(bucket_start.begin(), bucket_start.end() - 1);
        for (Index u = 0; u < n; ++u) {
            position[u] = cursor[degree[u]]++;
            order[position[u]] = u;
        }
    }
    // After processing position i, degree[x] of every processed x is its core number.
    for (size_t i = 0; i < n; ++i) {
        Index x = order[i];
        for (Index y : simple.of(x)) {
            // Only neighbours with a higher current degree are lowered; lower or equal ones,
            // including every processed node, keep their value.
            if (degree[y] <= degree[x]) continue;
            // Swap y with the first node of its bucket, then shrink the bucket from the front.
            uint32_t dy = degree[y];
            size_t first = bucket_start[dy];
            Index w = order[first];
            std::swap(order[first], order[position[y]]);
            std::swap(position[w], position[y]);
            // Moving the start past y puts y at the end of the bucket below, matching its lowered
            // degree, so order stays sorted by current degree.
            ++bucket_start[dy];
            --degree[y];
        }
    }
    result.core_numbers.resize(n);
    for (Index u = 0; u < n; ++u) {
        result.core_numbers[u] = {g.node(u), degree[u]};
        result.max_core = std::max<uint64_t>(result.max_core, degree[u]);
    }
    return result;
}

}  // namespace korvane::algo
