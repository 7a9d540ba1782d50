// Algorithms under NetworkX's definitions, and the edge-list source they run on.
#include <gtest/gtest.h>

#include "algo/edge_list_source.h"
#include "algo/networkx_variants.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::ids;
using testing::MemoryGraph;

// Undirected edges listed at both ends, in the order given.
MemoryGraph undirected(uint64_t n, std::initializer_list<std::pair<uint64_t, uint64_t>> edges) {
    // Nodes 0 to n-1 are created up front, so nodes with no edges still exist.
    MemoryGraph g(n);
    for (auto [u, v] : edges) {
        g.add_edge(u, v);
        // A self-loop is added only once; a second copy would count it twice.
        if (u != v) g.add_edge(v, u);
    }
    return g;
}

TEST(AlgoEdgeListSource, KeepsEachNodesEdgesInListOrderAndItsColumns) {
    // Edge ids follow list position: edge 0 runs from 2 to 0, edge 1 from 0 to 2, and edge 2 from
    // 0 to 1.
    EdgeListSource source(3, {2, 0, 0}, {0, 2, 1});
    source.set_edge_numbers("w", {5.0, 6.0, 7.0});
    std::vector<std::pair<NodeId, EdgeId>> out;
    source.out_edges(NodeId(0), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, NodeId(2));  // edge 1 comes before edge 2
    EXPECT_EQ(out[1].first, NodeId(1));
    std::vector<double> numbers(2);
    // Numbers come back in the order the ids are asked for: edge 2 gives 7.0 and edge 0 gives 5.0.
    source.edge_numbers("w", std::vector<EdgeId>{EdgeId(2), EdgeId(0)}, 1.0, numbers);
    EXPECT_EQ(numbers, (std::vector<double>{7.0, 5.0}));
    // An unknown column gives the fallback for every edge.
    source.edge_numbers("none", std::vector<EdgeId>{EdgeId(2), EdgeId(0)}, 1.0, numbers);
    EXPECT_EQ(numbers, (std::vector<double>{1.0, 1.0}));
}

TEST(AlgoNetworkxVariants, PagerankReportsAFailureToConverge) {
    MemoryGraph g(3);
    g.add_edge(0, 1);
    g.add_edge(1, 2);
    // One iteration at tolerance 1e-12 cannot settle, so the result is empty rather than a set of
    // partial scores.
    EXPECT_FALSE(pagerank_l1(g, 0.85, 1, 1e-12, std::nullopt));
    auto scores = pagerank_l1(g, 0.85, 100, 1e-6, std::nullopt);
    ASSERT_TRUE(scores);
    double sum = 0.0;
    for (const auto& [node, score] : *scores) sum += score;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    // Scores are indexed by node position here. Node 2, at the end of the chain, outranks node 0,
    // which nothing points to.
    EXPECT_GT((*scores)[2].second, (*scores)[0].second);
}

TEST(AlgoNetworkxVariants, PagerankWeighsEdges) {
    // 0 sends nine times as much to 2 as to 1.
    MemoryGraph g(3);
    g.add_edge(0, 1, Value(1.0));
    g.add_edge(0, 2, Value(9.0));
    auto scores = pagerank_l1(g, 0.85, 100, 1e-9, MemoryGraph::kWeight);
    ASSERT_TRUE(scores);
    EXPECT_GT((*scores)[2].second, (*scores)[1].second);
}

TEST(AlgoNetworkxVariants, BreadthFirstTreeEdgesStopAtTheDepthLimit) {
    MemoryGraph g(4);
    g.add_edge(0, 1);
    g.add_edge(0, 2);
    g.add_edge(1, 3);
    g.add_edge(2, 3);
    using Edges = std::vector<std::pair<NodeId, NodeId>>;
    // Node 3 is reached first from 1, whose edge was added before 2's, so (2, 3) is not a tree
    // edge.
    EXPECT_EQ(bfs_tree_edges(g, NodeId(0), 4),
              (Edges{{NodeId(0), NodeId(1)}, {NodeId(0), NodeId(2)}, {NodeId(1), NodeId(3)}}));
    // A limit of 1 keeps only the two edges out of 0.
    EXPECT_EQ(bfs_tree_edges(g, NodeId(0), 1).size(), 2u);
    EXPECT_TRUE(bfs_tree_edges(g, NodeId(9), 4).empty());
}

TEST(AlgoNetworkxVariants, TopologicalGenerationsAndCycles) {
    MemoryGraph g(4);
    g.add_edge(2, 0);
    g.add_edge(2, 1);
    g.add_edge(0, 1);
    // Nodes 2 and 3 have no incoming edges and form the first generation; 0 depends only on 2, and
    // 1 depends on both 2 and 0.
    auto result = topological_generations(g);
    EXPECT_FALSE(result.has_cycle);
    EXPECT_EQ(result.generations,
              (std::vector<std::vector<NodeId>>{ids({2, 3}), ids({0}), ids({1})}));
    // This edge closes the cycle 2 to 0 to 1 to 2.
    g.add_edge(1, 2);
    EXPECT_TRUE(topological_generations(g).has_cycle);
}

TEST(AlgoNetworkxVariants, CutVerticesInTheOrderTheSearchProvesThem) {
    // Path 0-1-2-3 and a triangle 3-4-5: 2 is proven before 1, then 3, when their subtrees
    // finish.
    MemoryGraph g = undirected(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 3}});
    EXPECT_EQ(articulation_points_in_search_order(g), ids({3, 2, 1}));
    // A lone triangle has no cut vertex.
    EXPECT_TRUE(articulation_points_in_search_order(undirected(3, {{0, 1}, {1, 2}, {2, 0}})).empty());
}

TEST(AlgoNetworkxVariants, SemiSynchronousLabelsSettleOnePerTriangle) {
    MemoryGraph g = undirected(6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}});
    // The list interleaves the nodes of the two triangles; the labels must still split along the
    // triangles.
    auto labels = semi_synchronous_labels(g, {0, 3, 1, 4, 2, 5});
    EXPECT_EQ(labels[0], labels[1]);
    EXPECT_EQ(labels[1], labels[2]);
    EXPECT_EQ(labels[3], labels[4]);
    EXPECT_EQ(labels[4], labels[5]);
    EXPECT_NE(labels[0], labels[3]);
}

TEST(AlgoNetworkxVariants, LouvainLevelJoinsTrianglesAndKeepsThemApart) {
    // The edge 2-3 is the only link between the two triangles.
    MemoryGraph g = undirected(6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}});
    LouvainLevel level = networkx_louvain_level(g, {0, 1, 2, 3, 4, 5}, 1.0, std::nullopt);
    EXPECT_TRUE(level.improved);
    EXPECT_EQ(level.community[0], level.community[2]);
    EXPECT_EQ(level.community[3], level.community[5]);
    EXPECT_NE(level.community[0], level.community[3]);
}

}  // namespace
}  // namespace korvane::algo
