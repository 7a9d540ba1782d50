// Traversals, components and topological order over small hand-made graphs.
#include <gtest/gtest.h>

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

TEST(AlgoTraversal, MissingStartGivesEmptyResults) {
    MemoryGraph g(2);
    g.add_edge(a, b);
    EXPECT_TRUE(bfs(g, NodeId(9)).empty());
    EXPECT_TRUE(bfs_layers(g, NodeId(9)).empty());
    EXPECT_TRUE(dfs(g, NodeId(9)).empty());
}

TEST(AlgoTraversal, NodeWithoutOutEdgesIsItsOwnTraversal) {
    MemoryGraph g(2);
    g.add_edge(b, a);
    EXPECT_EQ(bfs(g, NodeId(a)), ids({a}));
    EXPECT_EQ(dfs(g, NodeId(a)), ids({a}));
    EXPECT_EQ(bfs_layers(g, NodeId(a)), Layers{ids({a})});
}

TEST(AlgoTraversal, BfsLayersListEachNodeAtItsShallowestDepth) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(a, c);
    g.add_edge(c, a);
    EXPECT_EQ(bfs_layers(g, NodeId(a)), (Layers{ids({a}), ids({b, c})}));
    EXPECT_EQ(bfs(g, NodeId(a)), ids({a, b, c}));
}

TEST(AlgoTraversal, DfsIsPostOrderInAdjacencyOrder) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(a, c);
    EXPECT_EQ(dfs(g, NodeId(a)), ids({b, c, a}));
}

TEST(AlgoTraversal, DfsAllRepeatsNodesFinishedByEarlierSearches) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(c, b);
    EXPECT_EQ(dfs_all(g), ids({b, a, b, c}));
}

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

TEST(AlgoTraversal, StrongComponentsAreNumberedInCompletionOrder) {
    MemoryGraph g(5);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(c, a);
    g.add_edge(c, d);
    auto components = by_id(strongly_connected_components(g));
    EXPECT_EQ(components, (std::map<uint64_t, uint64_t>{{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 2}}));
}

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

TEST(AlgoTraversal, LongPathAndHugeStarDoNotExhaustTheStack) {
    constexpr uint64_t kCount = 1'000'000;
    MemoryGraph path(kCount);
    for (uint64_t i = 0; i + 1 < kCount; ++i) path.add_edge(i, i + 1);
    EXPECT_EQ(dfs(path, NodeId(0)).front(), NodeId(kCount - 1));
    EXPECT_EQ(strongly_connected_components(path).size(), kCount);
    EXPECT_EQ(dfs_all(path).size(), kCount);

    MemoryGraph star(kCount);
    for (uint64_t i = 1; i < kCount; ++i) star.add_edge(0, i);
    EXPECT_EQ(dfs(star, NodeId(0)).back(), NodeId(0));
    EXPECT_EQ(bfs_layers(star, NodeId(0)).size(), 2u);
}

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
