// Micro benchmark of the algorithm library on an in-memory random graph (no store, no Python):
// prints the time of each algorithm, snapshot build included.
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "algo/centrality.h"
#include "algo/communities.h"
#include "algo/flows.h"
#include "algo/shortest_paths.h"
#include "algo/spanning_trees.h"
#include "algo/structure.h"
#include "algo/traversal.h"
#include "algo_memory_graph.h"

using namespace korvane;
using namespace korvane::algo;

namespace {

// Builds a graph of n nodes and m edges whose endpoints are drawn with rng() % n, so self-loops
// and repeated pairs can occur; each edge gets a weight uniform in [1, 10). The fixed seed gives
// the same graph on every run.
testing::MemoryGraph random_graph(uint64_t n, uint64_t m, uint32_t seed) {
    testing::MemoryGraph g(n);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> weight(1.0, 10.0);
    for (uint64_t i = 0; i < m; ++i) g.add_edge(rng() % n, rng() % n, Value(weight(rng)));
    return g;
}

// Runs fn once, with no warm-up, and prints its wall time in milliseconds from the monotonic
// steady clock, with the name left-aligned in 28 columns.
void time_it(const char* name, const std::function<void()>& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%-28s %10.1f ms\n", name, elapsed.count());
}

}  // namespace

int main() {
    const PropertyName w = testing::MemoryGraph::kWeight;
    // Most rows run on the 100,000-node, 1,000,000-edge graph; the betweenness and closeness rows
    // run on the 5,000-node one and are labelled "(5k)".
    auto big = random_graph(100'000, 1'000'000, 7);
    auto small = random_graph(5'000, 50'000, 11);
    // The snapshot is built and discarded, so this row times only its construction; the next row
    // passes true and is labelled as also building the reverse.
    time_it("snapshot", [&] { GraphSnapshot::build(big); });
    time_it("snapshot+reverse", [&] { GraphSnapshot::build(big, true); });
    time_it("pagerank", [&] { pagerank(big, 0.85, 100, 1e-6); });
    time_it("bfs", [&] { bfs(big, NodeId(0)); });
    time_it("connected_components", [&] { connected_components(big); });
    time_it("strongly_connected", [&] { strongly_connected_components(big); });
    time_it("dijkstra", [&] { dijkstra(big, NodeId(0), w); });
    time_it("betweenness (5k)", [&] { betweenness_centrality(small, true); });
    time_it("closeness (5k)", [&] { closeness_centrality(small, false); });
    time_it("louvain", [&] { louvain(big, 1.0); });
    time_it("kcore", [&] { kcore_decomposition(big); });
    time_it("kruskal", [&] { kruskal(big, w); });
    // Flow runs from node 0 to node 99,999, using the edge weights as capacities.
    time_it("max_flow", [&] { max_flow(big, NodeId(0), NodeId(99'999), w); });
    return 0;
}
