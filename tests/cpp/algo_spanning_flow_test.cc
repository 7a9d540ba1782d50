// Spanning trees (Kruskal, Prim) and flows (Edmonds-Karp, min-cost max-flow).
#include <gtest/gtest.h>

#include <algorithm>


#include "algo/flows.h"
#include "algo/spanning_trees.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::MemoryGraph;

constexpr uint64_t a = 0, b = 1, c = 2, d = 3;
constexpr PropertyName kW = MemoryGraph::kWeight;

// Holds the endpoints plus a weight or flow amount; the defaulted == lets whole vectors be
// compared.
struct Pair {
    uint64_t u, v;
    double amount;
    bool operator==(const Pair&) const = default;
};

// Keeps the result's edge order, so the tests check order as well as content.
std::vector<Pair> tree_pairs(const MstResult& r) {
    std::vector<Pair> out;
    for (const auto& e : r.edges) out.push_back({e.source.value, e.target.value, e.weight});
    return out;
}

std::vector<Pair> sorted_flows(const std::vector<FlowEdge>& edges) {
    std::vector<Pair> out;
    for (const auto& e : edges) out.push_back({e.source.value, e.target.value, e.flow});
    // Flow edges are ordered only by their endpoints, because the expectations do not rely on the
    // order the result gives.
    std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return std::tie(x.u, x.v) < std::tie(y.u, y.v); });
    return out;
}

TEST(AlgoKruskal, TriangleKeepsTheTwoLightestEdges) {
    MemoryGraph g(3);
    g.add_edge(a, b, Value(3.0));
    g.add_edge(b, c, Value(1.0));
    g.add_edge(c, a, Value(2.0));
    MstResult result = kruskal(g, kW);
    // Lightest first: b-c (1), then c-a (2); a-b (3) would close a cycle. Edges keep the direction
    // they were stored in.
    EXPECT_EQ(tree_pairs(result), (std::vector<Pair>{{b, c, 1.0}, {c, a, 2.0}}));
    EXPECT_EQ(result.total_weight, 3.0);
}

TEST(AlgoKruskal, TheLightestOfParallelAndOppositeEdgesJoins) {
    MemoryGraph g(2);
    g.add_edge(a, b, Value(5.0));
    g.add_edge(b, a, Value(1.0));
    g.add_edge(b, b, Value(0.0));  // a self-loop never joins
    // Opposite edges compete for the same pair, so b to a at 1.0 wins over a to b at 5.0.
    EXPECT_EQ(tree_pairs(kruskal(g, kW)), (std::vector<Pair>{{b, a, 1.0}}));
    // Prim from its default start must reach the same total.
    EXPECT_EQ(kruskal(g, kW).total_weight, prim(g, kW, std::nullopt).total_weight);
    // A graph with no nodes gives no edges.
    EXPECT_TRUE(kruskal(MemoryGraph(), kW).edges.empty());
}

TEST(AlgoKruskal, NegativeWeightsAreAllowed) {
    MemoryGraph g(3);
    g.add_edge(a, b, Value(-2.0));
    g.add_edge(a, b, Value(-3.0));
    g.add_edge(b, c, Value(4.0));
    g.add_edge(c, a, Value(-1.0));
    // -3 from the parallel pair and -1 from c-a give -4; b-c at 4 would close a cycle.
    EXPECT_EQ(kruskal(g, kW).total_weight, -4.0);
    EXPECT_EQ(prim(g, kW, std::nullopt).total_weight, -4.0);
}

TEST(AlgoKruskal, DisconnectedGraphGivesAForestAndTiesKeepCandidateOrder) {
    MemoryGraph g(4);
    g.add_edge(c, d);  // every edge weighs 1.0: candidates stay in walk order
    g.add_edge(b, a);
    MstResult result = kruskal(g, std::nullopt);
    // c to d was added first yet comes second: ties follow the node walk, with b before c, not the
    // order of insertion.
    EXPECT_EQ(tree_pairs(result), (std::vector<Pair>{{b, a, 1.0}, {c, d, 1.0}}));
}

TEST(AlgoPrim, IncomingEdgeIsReportedFromTheTreeEnd) {
    MemoryGraph g(3);
    g.add_edge(b, a, Value(4.0));
    g.add_edge(c, c, Value(1.0));
    MstResult result = prim(g, kW, NodeId(a));
    // b to a is stored at b but reported from a, the tree end. c is reachable only through its own
    // self-loop, so it stays out of the tree.
    EXPECT_EQ(tree_pairs(result), (std::vector<Pair>{{a, b, 4.0}}));
    EXPECT_EQ(result.total_weight, 4.0);
    // An unknown start gives an empty tree.
    EXPECT_TRUE(prim(g, kW, NodeId(9)).edges.empty());
    EXPECT_EQ(prim(g, kW, std::nullopt).edges.size(), 1u);  // starts at the first node
}

TEST(AlgoPrim, PicksTheLightestCrossingEdge) {
    MemoryGraph g(4);
    g.add_edge(a, b, Value(1.0));
    g.add_edge(a, c, Value(5.0));
    g.add_edge(c, b, Value(2.0));
    g.add_edge(c, d, Value(1.0));
    MstResult result = prim(g, kW, NodeId(a));
    // From a, the crossing edges are taken in this order: a-b (1), then c-b (2) over a-c (5), then
    // c-d (1); c-b is reported from b.
    EXPECT_EQ(tree_pairs(result), (std::vector<Pair>{{a, b, 1.0}, {b, c, 2.0}, {c, d, 1.0}}));
}

TEST(AlgoMaxFlow, DocumentedNetwork) {
    constexpr uint64_t s = 0, x = 1, t = 2;
    MemoryGraph g(3);
    g.add_edge(s, x, Value(2.0));
    g.add_edge(x, t, Value(int64_t{1}));
    g.add_edge(s, t, Value(1.0));
    auto result = max_flow(g, NodeId(s), NodeId(t), kW);
    ASSERT_TRUE(result);
    // s to x carries only 1 because x to t holds 1, and s to t adds 1 more.
    EXPECT_EQ(result->max_flow, 2.0);
    EXPECT_EQ(sorted_flows(result->flow_edges),
              (std::vector<Pair>{{s, x, 1.0}, {s, t, 1.0}, {x, t, 1.0}}));
}

TEST(AlgoMaxFlow, MissingEndpointsSameEndpointsAndParallelEdges) {
    MemoryGraph g(3);
    // With no property each edge has capacity 1, so each parallel pair can carry 2.
    g.add_edge(a, b);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(b, c);
    g.add_edge(c, b);  // opposite edge shares the pair's residual entry
    EXPECT_FALSE(max_flow(g, NodeId(a), NodeId(99), std::nullopt));
    EXPECT_FALSE(max_flow(g, NodeId(99), NodeId(a), std::nullopt));
    // A source equal to the sink gives zero flow and no flow edges, rather than no result.
    auto same = max_flow(g, NodeId(a), NodeId(a), std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->max_flow, 0.0);
    EXPECT_TRUE(same->flow_edges.empty());
    auto result = max_flow(g, NodeId(a), NodeId(c), std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->max_flow, 2.0);  // edge-disjoint paths
    // Parallel edges appear as one entry that holds their combined flow of 2.
    EXPECT_EQ(sorted_flows(result->flow_edges), (std::vector<Pair>{{a, b, 2.0}, {b, c, 2.0}}));
}

TEST(AlgoMinCostFlow, CheapestRoutesFillFirst) {
    constexpr uint64_t s = 0, x = 1, y = 2, t = 3;
    MemoryGraph g(4);
    // s->x->t costs 1 + 1 per unit, s->y->t costs 3 + 3; both carry capacity 1.
    g.add_edge(s, x, Value(1.0));
    g.add_edge(x, t, Value(1.0));
    g.add_edge(s, y, Value(3.0));
    g.add_edge(y, t, Value(3.0));
    // The fourth argument is capacity (none, so 1 each) and the fifth is cost: 1 + 1 plus 3 + 3
    // gives 8.
    auto result = min_cost_max_flow(g, NodeId(s), NodeId(t), std::nullopt, kW);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->max_flow, 2.0);
    EXPECT_EQ(result->total_cost, 8.0);
    auto costless = min_cost_max_flow(g, NodeId(s), NodeId(t), std::nullopt, std::nullopt);
    ASSERT_TRUE(costless);
    // Without a cost property every cost is 0, and the flow equals that of plain max_flow.
    EXPECT_EQ(costless->total_cost, 0.0);
    EXPECT_EQ(costless->max_flow, max_flow(g, NodeId(s), NodeId(t), std::nullopt)->max_flow);
    EXPECT_FALSE(min_cost_max_flow(g, NodeId(s), NodeId(9), std::nullopt, kW));
}

TEST(AlgoMinCostFlow, NegativeCostSelfLoopDoesNotTrapTheSearch) {
    MemoryGraph g(2);
    g.add_edge(a, a, Value(-1.0));
    g.add_edge(a, b, Value(2.0));
    auto result = min_cost_max_flow(g, NodeId(a), NodeId(b), std::nullopt, kW);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->max_flow, 1.0);
    // The loop's cost of -1 is not collected; only a to b at 2 is paid, for one unit.
    EXPECT_EQ(result->total_cost, 2.0);
}

}  // namespace
}  // namespace korvane::algo
