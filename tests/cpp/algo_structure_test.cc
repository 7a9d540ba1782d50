// Structure: articulation points, bridges and k-cores.
#include <gtest/gtest.h>

#include "algo/structure.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::by_id;
using testing::ids;
using testing::MemoryGraph;

using Bridges = std::vector<std::pair<NodeId, NodeId>>;
constexpr uint64_t a = 0, b = 1, c = 2, d = 3;

TEST(AlgoStructure, PathHasOneCutVertexAndTwoBridges) {
    MemoryGraph g(3);
    // Direction is ignored: the edges form the path a-b-c with b in the middle.
    g.add_edge(b, c);
    g.add_edge(b, a);  // stored from b: the pair is still listed (a, b)
    EXPECT_EQ(articulation_points(g), ids({b}));
    Bridges found = bridges(g);
    // The list is sorted because the order in which bridges come back is not checked.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Bridges{{NodeId(a), NodeId(b)}, {NodeId(b), NodeId(c)}}));
    KCoreResult cores = kcore_decomposition(g);
    // Every node of a path has core 1.
    EXPECT_EQ(by_id(cores.core_numbers), (std::map<uint64_t, uint64_t>{{a, 1}, {b, 1}, {c, 1}}));
    EXPECT_EQ(cores.max_core, 1u);
}

TEST(AlgoStructure, TriangleHasNoCutsAndCoreTwo) {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(c, a);
    EXPECT_TRUE(articulation_points(g).empty());
    EXPECT_TRUE(bridges(g).empty());
    EXPECT_EQ(kcore_decomposition(g).max_core, 2u);
}

TEST(AlgoStructure, StarCentreIsTheOnlyCutVertex) {
    MemoryGraph g(4);
    // Each edge points from a leaf to a, yet a still joins all three leaves.
    for (uint64_t leaf : {b, c, d}) g.add_edge(leaf, a);
    EXPECT_EQ(articulation_points(g), ids({a}));
    EXPECT_EQ(bridges(g).size(), 3u);
    for (const auto& [node, core] : kcore_decomposition(g).core_numbers) EXPECT_EQ(core, 1u);
}

TEST(AlgoStructure, OppositeEdgesCollapseIntoOneBridge) {
    MemoryGraph g(2);
    g.add_edge(a, b);
    g.add_edge(b, a);
    // The two opposite edges do not form a cycle, so a-b stays a bridge and is listed once.
    EXPECT_EQ(bridges(g), (Bridges{{NodeId(a), NodeId(b)}}));
}

TEST(AlgoStructure, CoreNumbersOfIsolatedNodesAndSelfLoops) {
    MemoryGraph g(3);
    g.add_edge(b, b);
    g.add_edge(c, c);
    g.add_edge(c, b);
    KCoreResult cores = kcore_decomposition(g);
    // The self-loops lift b and c to core 2 although only a single edge joins them; a, with no
    // edges, has core 0.
    EXPECT_EQ(by_id(cores.core_numbers), (std::map<uint64_t, uint64_t>{{a, 0}, {b, 2}, {c, 2}}));
    EXPECT_EQ(cores.k_core(1), ids({b, c}));
    // k_core(k) lists the nodes whose core is at least k, in node order.
    EXPECT_EQ(cores.k_core(0), ids({a, b, c}));
    EXPECT_EQ(kcore_decomposition(MemoryGraph()).max_core, 0u);
}

TEST(AlgoStructure, CliqueWithTailPeelsTheTailFirst) {
    // K4 on 0..3 plus a tail 3-4-5: the tail has core 1, the clique core 3.
    MemoryGraph g(6);
    for (uint64_t i = 0; i < 4; ++i) {
        // Requiring j > i adds each of the six clique edges once.
        for (uint64_t j = i + 1; j < 4; ++j) g.add_edge(i, j);
    }
    g.add_edge(3, 4);
    g.add_edge(4, 5);
    auto cores = by_id(kcore_decomposition(g).core_numbers);
    EXPECT_EQ(cores, (std::map<uint64_t, uint64_t>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 1},
                                                   {5, 1}}));
    // 3 joins the clique to the tail, and 4 joins 3 to 5.
    EXPECT_EQ(articulation_points(g), ids({3, 4}));
}

TEST(AlgoStructure, LongPathDoesNotExhaustTheStack) {
    // The search runs a million nodes deep; the path has n-1 bridges and n-2 inner cut vertices.
    constexpr uint64_t kCount = 1'000'000;
    MemoryGraph path(kCount);
    for (uint64_t i = 0; i + 1 < kCount; ++i) path.add_edge(i, i + 1);
    EXPECT_EQ(bridges(path).size(), kCount - 1);
    EXPECT_EQ(articulation_points(path).size(), kCount - 2);
}

}  // namespace
}  // namespace korvane::algo
