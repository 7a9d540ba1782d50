// Shortest paths: the weight rule, Dijkstra, A*, Bellman-Ford and Floyd-Warshall.
#include <gtest/gtest.h>

#include <limits>

#include "algo/shortest_paths.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::by_id;
using testing::ids;
using testing::MemoryGraph;

constexpr uint64_t a = 0, b = 1, c = 2, d = 3;
constexpr PropertyName kW = MemoryGraph::kWeight;

TEST(AlgoWeights, NumbersConvertAndEverythingElseWeighsOne) {
    struct Case {
        Value value;
        double expected;
    };
    const Case cases[] = {{Value(), 1.0},      {Value(int64_t{3}), 3.0}, {Value(2.5), 2.5},
                          {Value("x"), 1.0},   {Value(true), 1.0},      {Value(-4.0), -4.0}};
    for (const Case& c : cases) EXPECT_EQ(extract_weight(c.value), c.expected) << c.value.debug_text();
    // A cost, unlike a weight, falls back to 0.0 for null and non-number values.
    EXPECT_EQ(extract_cost(Value()), 0.0);
    EXPECT_EQ(extract_cost(Value("x")), 0.0);
}

TEST(AlgoDijkstra, WithoutPropertyDistancesAreHopCounts) {
    MemoryGraph g(4);
    g.add_edge(a, b, Value(5.0));
    g.add_edge(b, c, Value(5.0));
    // With no property the 5.0 weights are ignored. Node d is unreachable and is simply absent
    // from the results.
    auto result = dijkstra(g, NodeId(a), std::nullopt);
    EXPECT_EQ(by_id(result.distances), (std::map<uint64_t, double>{{a, 0}, {b, 1}, {c, 2}}));
    EXPECT_EQ(by_id(result.predecessors), (std::map<uint64_t, NodeId>{{b, NodeId(a)},
                                                                      {c, NodeId(b)}}));
    // An unknown source yields no distances at all.
    EXPECT_TRUE(dijkstra(g, NodeId(9), std::nullopt).distances.empty());
}

TEST(AlgoDijkstra, EqualLaterPathDoesNotReplaceThePredecessor) {
    MemoryGraph g(3);
    g.add_edge(a, b, Value(2.0));
    g.add_edge(a, c, Value(1.0));
    // The direct edge and the route through c both cost 2.0; the equal route found later still
    // leaves a as b's predecessor.
    g.add_edge(c, b, Value(1.0));
    auto result = dijkstra(g, NodeId(a), kW);
    EXPECT_EQ(by_id(result.distances)[b], 2.0);
    EXPECT_EQ(by_id(result.predecessors)[b], NodeId(a));
    EXPECT_EQ(result.path_to(NodeId(a), NodeId(b)), ids({a, b}));
}

TEST(AlgoDijkstra, PathCases) {
    MemoryGraph g(4);
    g.add_edge(a, b, Value(int64_t{3}));
    g.add_edge(b, c, Value("heavy"));  // not a number: weighs 1.0
    g.add_edge(a, c, Value(10.0));
    auto path = dijkstra_path(g, NodeId(a), NodeId(c), kW);
    ASSERT_TRUE(path);
    // 3 plus 1 for the string weight gives 4, which beats the direct 10.
    EXPECT_EQ(path->distance, 4.0);
    EXPECT_EQ(path->path, ids({a, b, c}));
    auto same = dijkstra_path(g, NodeId(b), NodeId(b), kW);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->distance, 0.0);
    EXPECT_EQ(same->path, ids({b}));
    // An unknown target and an unreachable one both give no path.
    EXPECT_FALSE(dijkstra_path(g, NodeId(a), NodeId(9), kW));
    EXPECT_FALSE(dijkstra_path(g, NodeId(a), NodeId(d), kW));
}

TEST(AlgoAstar, ReturnsWhenTheTargetIsFirstPopped) {
    MemoryGraph g(4);
    g.add_edge(a, b, Value(1.0));
    g.add_edge(b, d, Value(1.0));
    g.add_edge(a, c, Value(1.0));
    g.add_edge(c, d, Value(5.0));
    Heuristic admissible{{NodeId(b), 1.0}, {NodeId(c), 4.0}};
    // The estimate through b is 1 + 1 = 2 against 1 + 4 = 5 through c, so b is expanded first and
    // d leaves the heap at distance 2.
    auto path = astar(g, NodeId(a), NodeId(d), &admissible, kW);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->distance, 2.0);
    EXPECT_EQ(path->path, ids({a, b, d}));
    // An overestimate at b lets the target leave the heap through c first.
    Heuristic overestimate{{NodeId(b), 10.0}};
    // Now b's estimate is 1 + 10 = 11, so d is reached through c and returned at 6 on its first
    // pop, not at the shortest distance of 2.
    path = astar(g, NodeId(a), NodeId(d), &overestimate, kW);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->distance, 6.0);
    EXPECT_EQ(path->path, ids({a, c, d}));
    // d has no out-edges, so nothing leads back to a; a null heuristic is accepted.
    EXPECT_FALSE(astar(g, NodeId(d), NodeId(a), nullptr, kW));
    EXPECT_FALSE(astar(g, NodeId(9), NodeId(a), nullptr, kW));
}

TEST(AlgoBellmanFord, NegativeCycleCases) {
    MemoryGraph reachable(3);
    reachable.add_edge(a, b, Value(1.0));
    reachable.add_edge(b, c, Value(-2.0));
    reachable.add_edge(c, b, Value(1.0));
    // The cycle b to c to b sums to -1 and is reachable from a.
    EXPECT_TRUE(bellman_ford(reachable, NodeId(a), kW).has_negative_cycle);

    MemoryGraph unreachable(4);
    unreachable.add_edge(a, b, Value(2.0));
    unreachable.add_edge(c, d, Value(-2.0));
    unreachable.add_edge(d, c, Value(1.0));
    auto result = bellman_ford(unreachable, NodeId(a), kW);
    // The cycle between c and d sums to -1, but a cannot reach it, so it is not reported and
    // neither c nor d gets a distance.
    EXPECT_FALSE(result.has_negative_cycle);
    EXPECT_EQ(by_id(result.distances), (std::map<uint64_t, double>{{a, 0}, {b, 2}}));
    EXPECT_EQ(result.path_to(NodeId(b)), ids({a, b}));
    EXPECT_FALSE(result.path_to(NodeId(c)));
}

TEST(AlgoBellmanFord, NegativeEdgesWithoutCycleGiveExactDistances) {
    MemoryGraph g(3);
    g.add_edge(a, b, Value(4.0));
    g.add_edge(a, c, Value(1.0));
    g.add_edge(b, c, Value(-5.0));
    auto result = bellman_ford(g, NodeId(a), kW);
    // 4 - 5 = -1 through b beats the direct edge of 1.0.
    EXPECT_EQ(by_id(result.distances)[c], -1.0);
    EXPECT_EQ(result.path_to(NodeId(c)), ids({a, b, c}));
    EXPECT_TRUE(bellman_ford(g, NodeId(9), kW).distances.empty());
}

TEST(AlgoFloydWarshall, PairsSelfLoopsAndParallelEdges) {
    MemoryGraph g(3);
    g.add_edge(a, b, Value(5.0));
    g.add_edge(a, b, Value(2.0));  // parallel: the smaller weight counts
    g.add_edge(b, c, Value(1.0));
    g.add_edge(c, c, Value(3.0));  // positive self-loop leaves the diagonal at 0
    auto result = floyd_warshall(g, kW);
    // The 2.0 parallel edge and then the 1.0 edge give 3.
    EXPECT_EQ(result.distance(NodeId(a), NodeId(c)), 3.0);
    EXPECT_EQ(result.distance(NodeId(c), NodeId(c)), 0.0);
    // c reaches only itself, and node 9 is not in the graph, so neither pair has a distance.
    EXPECT_FALSE(result.distance(NodeId(c), NodeId(a)));
    EXPECT_FALSE(result.distance(NodeId(a), NodeId(9)));

    MemoryGraph negative(1);
    negative.add_edge(a, a, Value(-1.0));
    // The loop gives -1, and relaxing a through itself adds -1 again, giving -2.
    EXPECT_EQ(floyd_warshall(negative, kW).distance(NodeId(a), NodeId(a)), -2.0);
}

}  // namespace
}  // namespace korvane::algo
