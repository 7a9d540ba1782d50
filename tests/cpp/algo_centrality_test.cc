// Centrality: degree, closeness, betweenness and PageRank on small graphs.
#include <gtest/gtest.h>

#include <random>

#include "algo/centrality.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::by_id;
using testing::MemoryGraph;

// Checks degree, closeness, betweenness and PageRank against hand-computed values on small
// MemoryGraph fixtures: a single node, a self-loop with parallel edges, the directed path a→b→c, a
// diamond with a doubled edge, and larger path and random multigraphs split over several thread
// counts. by_id turns each result into a map keyed by node id for comparison, and a, b and c are
// the node ids 0, 1 and 2.
constexpr uint64_t a = 0, b = 1, c = 2;

MemoryGraph path_abc() {
    MemoryGraph g(3);
    g.add_edge(a, b);
    g.add_edge(b, c);
    return g;
}

TEST(AlgoCentrality, SingleNodeScores) {
    MemoryGraph g(1);
    auto degrees = degree_centrality(g);
    EXPECT_EQ(by_id(degrees.total_degree)[a], 0u);
    EXPECT_EQ(by_id(degree_centrality_normalized(g))[a], 0.0);
    EXPECT_EQ(by_id(closeness_centrality(g, false))[a], 0.0);
    EXPECT_EQ(by_id(betweenness_centrality(g, true))[a], 0.0);
    EXPECT_EQ(by_id(pagerank(g, 0.85, 100, 1e-6))[a], 1.0);
}

TEST(AlgoCentrality, SelfLoopAndParallelEdgesCountInDegrees) {
    MemoryGraph g(2);
    g.add_edge(a, a);
    g.add_edge(a, b);
    g.add_edge(a, b);
    auto degrees = degree_centrality(g);
    EXPECT_EQ(by_id(degrees.in_degree), (std::map<uint64_t, uint64_t>{{a, 1}, {b, 2}}));
    EXPECT_EQ(by_id(degrees.out_degree), (std::map<uint64_t, uint64_t>{{a, 3}, {b, 0}}));
    // The self-loop counts once in and once out, so a's total degree is 1 in plus 3 out = 4.
    EXPECT_EQ(by_id(degree_centrality_normalized(g))[a], 4.0);
}

TEST(AlgoCentrality, ClosenessOnAPath) {
    auto plain = by_id(closeness_centrality(path_abc(), false));
    // a reaches b at distance 1 and c at 2, so it scores 2 reachable over a distance sum of 3. b
    // reaches only c, scoring 1, and c reaches nothing, scoring 0.
    EXPECT_DOUBLE_EQ(plain[a], 2.0 / 3.0);
    EXPECT_EQ(plain[b], 1.0);
    EXPECT_EQ(plain[c], 0.0);
    EXPECT_DOUBLE_EQ(by_id(closeness_centrality(path_abc(), true))[a], 2.0 / 3.0);
    // With the flag set, b's 1.0 is scaled by the 1 of 2 other nodes it reaches, giving 0.5, while
    // a reaches both and keeps 2/3.
    EXPECT_DOUBLE_EQ(by_id(closeness_centrality(path_abc(), true))[b], 0.5);

    MemoryGraph two(2);
    two.add_edge(a, b);
    EXPECT_EQ(by_id(closeness_centrality(two, true))[a], 1.0);
}

TEST(AlgoCentrality, BetweennessOnAPathAndADiamond) {
    auto raw = by_id(betweenness_centrality(path_abc(), false));
    EXPECT_EQ(raw, (std::map<uint64_t, double>{{a, 0}, {b, 1}, {c, 0}}));
    EXPECT_EQ(by_id(betweenness_centrality(path_abc(), true))[b], 1.0);

    // 0 -> {1, 2} -> 3, with 1 -> 3 doubled: two of the three shortest paths pass through 1.
    MemoryGraph diamond(4);
    diamond.add_edge(0, 1);
    diamond.add_edge(0, 2);
    diamond.add_edge(1, 3);
    diamond.add_edge(1, 3);
    diamond.add_edge(2, 3);
    auto scores = by_id(betweenness_centrality(diamond, false));
    EXPECT_DOUBLE_EQ(scores[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(scores[2], 1.0 / 3.0);
}

// Shared sources split over threads: a directed path gives node i the pairs (s < i < t), and a
// random multigraph (self-loops, parallel edges) must match the one-thread sums closely.
TEST(AlgoCentrality, BetweennessOverSeveralThreads) {
    constexpr uint64_t kPath = 300;
    MemoryGraph path(kPath);
    for (uint64_t i = 0; i + 1 < kPath; ++i) path.add_edge(i, i + 1);
    MemoryGraph random(500);
    std::mt19937_64 rng(5);
    for (int e = 0; e < 3000; ++e) random.add_edge(rng() % 500, rng() % 500);
    auto serial = by_id(betweenness_centrality(random, false, 1));
    // A thread count of 600 is larger than the node count of either graph.
    for (size_t threads : {2, 3, 8, 600}) {
        SCOPED_TRACE(threads);
        auto on_path = by_id(betweenness_centrality(path, false, threads));
        for (uint64_t i = 0; i < kPath; ++i) {
            // Node i lies between i sources before it and kPath - 1 - i targets after it: node 1
            // scores 1 * 298 = 298, and both ends score 0.
            ASSERT_EQ(on_path[i], static_cast<double>(i * (kPath - 1 - i))) << i;
        }
        auto split = by_id(betweenness_centrality(random, false, threads));
        ASSERT_EQ(split.size(), serial.size());
        for (const auto& [node, score] : serial) {
            // The tolerance grows with the score, since adding the per-thread sums in another
            // order can change the rounding.
            ASSERT_NEAR(split[node], score, 1e-9 * (1.0 + score)) << node;
        }
        // A second run with the same thread count must match exactly, not just closely.
        EXPECT_EQ(by_id(betweenness_centrality(random, false, threads)), split);
    }
}

TEST(AlgoPagerank, IterationCountsAndDanglingMass) {
    MemoryGraph g = path_abc();
    // Zero iterations return the uniform start, 1/3 for each of the three nodes.
    for (const auto& [node, score] : pagerank(g, 0.85, 0, 1e-6)) EXPECT_EQ(score, 1.0 / 3.0);
    // One update from the uniform start: c is dangling, so its mass spreads evenly.
    auto one = by_id(pagerank(g, 0.85, 1, 1e-6));
    // Each node gets the teleport share 0.15 / 3 plus c's dangling 1/3 spread over three nodes. b
    // and c also receive 0.85 / 3 from the single out-edge of a and of b.
    double base = 0.15 / 3 + 0.85 * (1.0 / 3) / 3;
    EXPECT_DOUBLE_EQ(one[a], base);
    EXPECT_DOUBLE_EQ(one[b], base + 0.85 / 3);
    EXPECT_DOUBLE_EQ(one[c], base + 0.85 / 3);
    double total = 0.0;
    for (const auto& [node, score] : pagerank(g, 0.85, 100, 1e-12)) total += score;
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_TRUE(pagerank(MemoryGraph(), 0.85, 100, 1e-6).empty());
}

}  // namespace
}  // namespace korvane::algo
