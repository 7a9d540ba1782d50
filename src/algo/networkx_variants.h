// Algorithms under NetworkX's definitions, where they differ from Korvane's own: PageRank with
// edge weights and an L1 convergence test that reports failure, breadth-first tree edges with
// a depth limit, and topological generations. The NetworkX backend runs them on graphs handed
// over from NetworkX; node-set order is then NetworkX's node order and adjacency order its
// neighbour order, so visiting orders match.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"

namespace korvane::algo {

// x' = damping (x A + dangling mass / n) + (1 - damping) / n, A row-normalised by weighted
// out-degree (a node whose out-weights sum to 0 is dangling). Stops when the L1 change falls
// below n x tolerance; absent when max_iterations pass without that.
std::optional<NodeValues<double>> pagerank_l1(const GraphSource& source, double damping,
                                              uint64_t max_iterations, double tolerance,
                                              PropertyName weight);

// (parent, child) for every node reached, in discovery order, at most depth_limit hops out.
std::vector<std::pair<NodeId, NodeId>> bfs_tree_edges(const GraphSource& source, NodeId start,
                                                      uint64_t depth_limit);

// Cut vertices of the graph read as undirected (every node lists its neighbours both ways), in
// the order a depth-first search over the nodes in node-set order and the neighbours in
// adjacency order first proves them: a non-root when a child's subtree cannot climb above it,
// a root after its search ends with two or more children.
std::vector<NodeId> articulation_points_in_search_order(const GraphSource& source);

// Semi-synchronous label propagation with Prec-Max ties (Cordasco and Gargano), as NetworkX
// runs it: labels start as positions; sweeps visit the nodes in visit_order (NetworkX's
// colour classes) until every node with neighbours holds one of its neighbours' most frequent
// labels. A node with a single most frequent label takes it; with several, it keeps its own if
// that is one of them and takes the largest otherwise. Neighbours count once each.
std::vector<uint64_t> semi_synchronous_labels(const GraphSource& source,
                                              const std::vector<Index>& visit_order);

// The first level of NetworkX's Louvain on an undirected graph, with NetworkX's arithmetic step
// for step so that every tie falls the same way: nodes visited in visit_order (NetworkX's
// shuffle), neighbour communities weighed in adjacency order, self-loops counted in the degree
// only. Returns each node's community (a node position) and whether any node moved.
struct LouvainLevel {
    std::vector<uint64_t> community;
    bool improved = false;
};
LouvainLevel networkx_louvain_level(const GraphSource& source,
                                    const std::vector<Index>& visit_order, double resolution,
                                    PropertyName weight);

struct TopologicalGenerations {
    // Generation 0: nodes without in-edges in node-set order; then each generation the nodes
    // whose last in-edge came from the previous one, in the order those edges were met.
    std::vector<std::vector<NodeId>> generations;
    bool has_cycle = false;  // some nodes never lost all their in-edges
};
TopologicalGenerations topological_generations(const GraphSource& source);

}  // namespace korvane::algo
