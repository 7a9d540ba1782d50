// Traversals, components and topological order over small hand-made graphs.
#include <gtest/gtest.h>

#include <random>

#include "algo/traversal.h"
#include "algo/union_find.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::by_id;
using testing::ids;
using testing::MemoryGraph;

// Node names used below: a = 0, b = 1, c = 2, d = 3.
constexpr uint64_t a = 0, b = 1, c = 2, d = 3;
using Layers = std::vector<std::vector<NodeId>>;

// Node 9 lies outside the two-node graph, so each traversal returns an empty result instead of
// treating the start as a lone node.
TEST(AlgoTraversal, MissingStartGivesEmptyResults) {
    MemoryGraph g(2);
    g.add_edge(a, b);
    EXPECT_TRUE(bfs(g, NodeId(9)).empty());
    EXPECT_TRUE(bfs_layers(g, NodeId(9)).empty());
    EXPECT_TRUE(dfs(g, NodeId(9)).empty());
}

// Edge b->a gives a an in-edge but no out-edge, and the traversals follow outgoing edges only, so
// from a each result is just a and bfs_layers gives a single layer.
TEST(AlgoTraversal, NodeWithoutOutEdgesIsItsOwnTraversal) {
    MemoryGraph g(2);
    g.add_edge(b, a);
    EXPECT_EQ(bfs(g, NodeId(a)), ids({a}));
    EXPECT_EQ(dfs(g, NodeId(a)), ids({a}));
    EXPECT_EQ(bfs_layers(g, NodeId(a)), Layers{ids({a})});
}

// c is reachable at depth 1 through a->c and at depth 2 through a->b->c, yet it appears only in
// layer 1; the edge c->a back to the start adds nothing.
TEST(AlgoTraversal, BfsLayersListEachNodeAtItsShallowestDepth) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(a, c);
    g.add_edge(c, a);
    EXPECT_EQ(bfs_layers(g, NodeId(a)), (Layers{ids({a}), ids({b, c})}));
    EXPECT_EQ(bfs(g, NodeId(a)), ids({a, b, c}));
}

// In post-order a node finishes after its children. Edges were added b first, then c, so b
// finishes before c and a comes last.
TEST(AlgoTraversal, DfsIsPostOrderInAdjacencyOrder) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(a, c);
    EXPECT_EQ(dfs(g, NodeId(a)), ids({b, c, a}));
}

// Three nodes give four entries: b, which already finished in the search from a, is listed again
// for the search started at b.
TEST(AlgoTraversal, DfsAllRepeatsNodesFinishedByEarlierSearches) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(c, b);
    EXPECT_EQ(dfs_all(g), ids({b, a, b, c}));
}

// Direction is ignored, so a->b and c->b join 0, 1 and 2. Components are numbered by their lowest
// node rather than by edge order: {0,1,2} is 0, {3,4} is 1 and the isolated 5 is 2. An empty graph
// has zero components.
TEST(AlgoTraversal, WeakComponentsIgnoreDirectionAndNumberByFirstNode) {
    MemoryGraph g(6);
    g.add_edge(d, 4);  // component of 3 and 4 appears after 0..2 but before 5
    g.add_edge(a, b);
    g.add_edge(c, b);
    auto components = by_id(connected_components(g));
    EXPECT_EQ(components, (std::map<uint64_t, uint64_t>{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1},
                                                        {5, 2}}));
    EXPECT_EQ(connected_component_count(g), 3u);
    EXPECT_EQ(connected_component_count(MemoryGraph()), 0u);
}

// Weak components by a plain breadth-first search over both directions, numbered in node order.
std::vector<uint64_t> reference_components(uint64_t n,
                                           const std::vector<std::pair<uint64_t, uint64_t>>& edges) {
    // Each edge is stored in both endpoints' lists, so the search ignores direction.
    std::vector<std::vector<uint64_t>> both(n);
    for (auto [u, v] : edges) both[u].push_back(v), both[v].push_back(u);
    // UINT64_MAX marks a node that has no component number yet.
    std::vector<uint64_t> number(n, UINT64_MAX);
    uint64_t next = 0;
    // Roots are tried in ascending id order, so each component takes the number of its smallest
    // node, which matches how connected_components numbers them.
    for (uint64_t r = 0; r < n; ++r) {
        if (number[r] != UINT64_MAX) continue;
        std::vector<uint64_t> queue{r};
        number[r] = next;
        // The vector serves as a queue with a moving head index. Nodes are never popped, and the
        // loop ends once the head passes the last node pushed.
        for (size_t head = 0; head < queue.size(); ++head) {
            for (uint64_t v : both[queue[head]]) {
                if (number[v] == UINT64_MAX) number[v] = next, queue.push_back(v);
            }
        }
        ++next;
    }
    return number;
}

// Shapes where one large component forms from each node's first edges and the rest of the
// graph hangs on it only through later edges, in either direction.
TEST(AlgoTraversal, ConnectedComponentsMatchASearchOverBothDirections) {
    // One random graph shape: node count, how many random edges to draw, and the bound on their
    // endpoints.
    struct Case {
        uint64_t nodes;
        uint64_t edges;
        uint64_t spread;  // edges join nodes below this bound; the rest are isolated
    };
    // {1, 3, 1} makes every edge a self-loop on node 0. {2000, 6000, 1500} leaves nodes 1500 to
    // 1999 without random edges, so only the added edges below can attach some of them.
    const Case cases[] = {{1, 3, 1}, {50, 20, 50}, {300, 400, 300}, {2000, 6000, 1500},
                          {2000, 20000, 2000}, {3000, 2500, 3000}};
    // A fixed seed keeps every run on the same edges.
    std::mt19937_64 rng(5);
    for (const Case& c : cases) {
        MemoryGraph g(c.nodes);
        std::vector<std::pair<uint64_t, uint64_t>> edges;
        for (uint64_t i = 0; i < c.edges; ++i) {
            edges.emplace_back(rng() % c.spread, rng() % c.spread);
        }
        // A chain of late edges out of the first node, and one into it, reaching fresh nodes.
        if (c.nodes > 10) {
            for (uint64_t v = c.nodes - 5; v < c.nodes; ++v) edges.emplace_back(0, v);
            edges.emplace_back(c.nodes - 6, 1);
        }
        for (auto [u, v] : edges) g.add_edge(u, v);
        std::vector<uint64_t> expected = reference_components(c.nodes, edges);
        // The result pairs each node id with its component, in node order, and both fields are
        // checked against the reference.
        auto components = connected_components(g);
        ASSERT_EQ(components.size(), c.nodes);
        for (uint64_t i = 0; i < c.nodes; ++i) {
            ASSERT_EQ(components[i].first, NodeId(i));
            ASSERT_EQ(components[i].second, expected[i]) << "node " << i << " of " << c.nodes;
        }
    }
}

// a, b and c form a cycle, d hangs off c, and node 4 is isolated. d's component completes first
// and gets 0, the cycle gets 1 and node 4 gets 2.
TEST(AlgoTraversal, StrongComponentsAreNumberedInCompletionOrder) {
    MemoryGraph g(5);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(c, a);
    g.add_edge(c, d);
    auto components = by_id(strongly_connected_components(g));
    EXPECT_EQ(components, (std::map<uint64_t, uint64_t>{{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 2}}));
}

// An empty graph yields an empty order rather than no value. A self-loop counts as a cycle, while
// the duplicate edge a->b does not, leaving c before a before b.
TEST(AlgoTraversal, TopologicalSortCases) {
    EXPECT_EQ(topological_sort(MemoryGraph()), std::vector<NodeId>{});
    MemoryGraph loop(1);
    loop.add_edge(a, a);
    EXPECT_FALSE(topological_sort(loop).has_value());
    EXPECT_FALSE(is_dag(loop));

    MemoryGraph parallel(3);
    parallel.add_edge(a, b);
    parallel.add_edge(a, b);
    parallel.add_edge(c, a);
    EXPECT_EQ(topological_sort(parallel), ids({c, a, b}));
    EXPECT_TRUE(is_dag(parallel));
}

// A million-node path would be a million frames deep if searched recursively. Post-order puts the
// path's last node first, and every node of a path is its own strong component.
TEST(AlgoTraversal, LongPathAndHugeStarDoNotExhaustTheStack) {
    constexpr uint64_t kCount = 1'000'000;
    MemoryGraph path(kCount);
    for (uint64_t i = 0; i + 1 < kCount; ++i) path.add_edge(i, i + 1);
    EXPECT_EQ(dfs(path, NodeId(0)).front(), NodeId(kCount - 1));
    EXPECT_EQ(strongly_connected_components(path).size(), kCount);
    EXPECT_EQ(dfs_all(path).size(), kCount);

    // The star's root has 999,999 children. Post-order ends with the root, and breadth-first
    // search gives exactly two layers: the root and all leaves.
    MemoryGraph star(kCount);
    for (uint64_t i = 1; i < kCount; ++i) star.add_edge(0, i);
    EXPECT_EQ(dfs(star, NodeId(0)).back(), NodeId(0));
    EXPECT_EQ(bfs_layers(star, NodeId(0)).size(), 2u);
}

// unite(2,3) joins equal ranks and keeps 2. unite(0,3) joins the roots 0 and 2, each now of equal
// rank, and keeps the first one, 0. 1 and 2 are then already in one set, so unite returns false.
TEST(AlgoUnionFind, EqualRanksKeepTheFirstRepresentative) {
    UnionFind sets(4);
    EXPECT_TRUE(sets.unite(2, 3));
    EXPECT_EQ(sets.find(3), 2u);
    EXPECT_TRUE(sets.unite(0, 1));
    EXPECT_TRUE(sets.unite(0, 3));
    EXPECT_EQ(sets.find(3), 0u);
    EXPECT_FALSE(sets.unite(1, 2));
}

}  // namespace
}  // namespace korvane::algo
