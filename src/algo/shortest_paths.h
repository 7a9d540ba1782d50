// Weighted shortest paths along out-edges: Dijkstra (all distances, or one path with early
// exit), A*, Bellman-Ford with negative-cycle detection, and Floyd-Warshall for all pairs.
// Weights follow extract_weight: no property, a missing or non-numeric value all weigh 1.0.
#pragma once

#include <optional>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct WeightedPath {
    double distance = 0.0;
    std::vector<NodeId> path;  // source first, target last
};

// Node-set order; unreached nodes are absent and the source has no predecessor.
struct DijkstraResult {
    NodeValues<double> distances;
    NodeValues<NodeId> predecessors;
    std::optional<std::vector<NodeId>> path_to(NodeId source, NodeId target) const;
};

struct BellmanFordResult {
    NodeValues<double> distances;
    NodeValues<NodeId> predecessors;
    NodeId source;
    bool has_negative_cycle = false;
    // Guarded against predecessor cycles: gives up after as many steps as there are entries.
    std::optional<std::vector<NodeId>> path_to(NodeId target) const;
};

// n x n matrix over the node set, row-major; +infinity marks "no path".
struct FloydWarshallResult {
    NodeIndex index;
    std::vector<double> matrix;
    std::optional<double> distance(NodeId source, NodeId target) const;
};

// A heuristic estimate per node; nodes without an entry estimate 0.0.
using Heuristic = std::vector<std::pair<NodeId, double>>;

DijkstraResult dijkstra(const GraphSource& source, NodeId start, PropertyName weight);
// Stops when the target leaves the heap; absent when either node is missing or unreachable.
std::optional<WeightedPath> dijkstra_path(const GraphSource& source, NodeId start, NodeId target,
                                          PropertyName weight);
std::optional<WeightedPath> astar(const GraphSource& source, NodeId start, NodeId target,
                                  const Heuristic* heuristic, PropertyName weight);
BellmanFordResult bellman_ford(const GraphSource& source, NodeId start, PropertyName weight);
FloydWarshallResult floyd_warshall(const GraphSource& source, PropertyName weight);

}  // namespace korvane::algo
