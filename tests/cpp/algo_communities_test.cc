// Communities: label propagation and Louvain local moving.
#include <gtest/gtest.h>

#include "algo/communities.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::by_id;
using testing::MemoryGraph;

// Two triangles 0-1-2 and 3-4-5, edges in one direction only.
MemoryGraph two_triangles() {
    // Nodes 0 to 5 exist before any edge, so each triangle is a directed 3-cycle and no edge
    // crosses between the two.
    MemoryGraph g(6);
    for (uint64_t base : {0, 3}) {
        g.add_edge(base, base + 1);
        g.add_edge(base + 1, base + 2);
        g.add_edge(base + 2, base);
    }
    return g;
}

TEST(AlgoLabelPropagation, DisjointTrianglesBecomeTwoCommunities) {
    auto labels = by_id(label_propagation(two_triangles(), 100));
    EXPECT_EQ(labels[0], labels[1]);
    EXPECT_EQ(labels[1], labels[2]);
    EXPECT_EQ(labels[3], labels[4]);
    EXPECT_EQ(labels[4], labels[5]);
    // No edge links the triangles, so their labels must differ.
    EXPECT_NE(labels[0], labels[3]);
    // A graph with no nodes yields an empty result, even with 0 as the second argument.
    EXPECT_TRUE(label_propagation(MemoryGraph(), 0).empty());
}

TEST(AlgoLabelPropagation, TiesGoToTheSmallestLabel) {
    // Self-loops hold 0 and 1 to their own labels; node 2 hears labels 0 and 1 once each and
    // takes 0. The isolated node 3 keeps its own label.
    MemoryGraph g(4);
    g.add_edge(0, 0);
    g.add_edge(1, 1);
    g.add_edge(0, 2);
    g.add_edge(2, 1);
    auto labels = by_id(label_propagation(g, 1));
    EXPECT_EQ(labels[2], labels[0]);
    EXPECT_NE(labels[1], labels[0]);
    EXPECT_NE(labels[3], labels[0]);
    EXPECT_NE(labels[3], labels[1]);
}

TEST(AlgoLouvain, TwoTrianglesJoinedByOneEdge) {
    MemoryGraph g = two_triangles();
    // The bridge from 2 to 3 makes seven edges in all; every node has degree 2 except nodes 2 and
    // 3, which have 3.
    g.add_edge(2, 3);
    LouvainResult result = louvain(g, 1.0);
    EXPECT_EQ(result.num_communities, 2u);
    auto communities = by_id(result.communities);
    EXPECT_EQ(communities[0], communities[2]);
    EXPECT_EQ(communities[3], communities[5]);
    EXPECT_NE(communities[0], communities[3]);
    // Each triangle holds 3 of the 7 edges and half of the degree total of 14, so 2 * (3/7 -
    // (7/14)^2) = 6/7 - 1/2 = 5/14.
    EXPECT_DOUBLE_EQ(result.modularity, 5.0 / 14.0);
}

TEST(AlgoLouvain, WithoutEdgesEveryNodeIsItsOwnCommunity) {
    LouvainResult result = louvain(MemoryGraph(3), 1.0);
    EXPECT_EQ(result.num_communities, 3u);
    // The value must be exactly zero, not just close: with no edges there is nothing to count.
    EXPECT_EQ(result.modularity, 0.0);
    // Here the community numbers equal the node ids.
    EXPECT_EQ(by_id(result.communities), (std::map<uint64_t, uint64_t>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(louvain(MemoryGraph(), 1.0).num_communities, 0u);
}

TEST(AlgoLouvain, ZeroResolutionFollowsTheStrongestTie) {
    // 1 is tied to 0 by two edges and to 2 by one: it joins 0.
    MemoryGraph g(3);
    g.add_edge(1, 0);
    g.add_edge(0, 1);
    g.add_edge(1, 2);
    // With resolution 0 the degree term drops out, so only the edge counts, 2 and 1, decide the
    // move.
    auto communities = by_id(louvain(g, 0.0).communities);
    EXPECT_EQ(communities[1], communities[0]);
}

}  // namespace
}  // namespace korvane::algo

namespace korvane::algo {
namespace {

LouvainOptions method(LouvainMethod m) {
    // Only the method varies; resolution 1.0 and no weight property match the louvain(g, 1.0) call
    // above.
    return LouvainOptions{.resolution = 1.0, .method = m, .weight = std::nullopt};
}

TEST(AlgoLouvainLevels, TwoTrianglesStayApartAtEveryLevel) {
    MemoryGraph g = two_triangles();
    g.add_edge(2, 3);
    for (LouvainMethod m : {LouvainMethod::MultiLevel, LouvainMethod::Leiden}) {
        LouvainResult result = louvain(g, method(m));
        EXPECT_EQ(result.num_communities, 2u);
        EXPECT_DOUBLE_EQ(result.modularity, 5.0 / 14.0);
    }
}

}  // namespace
}  // namespace korvane::algo
