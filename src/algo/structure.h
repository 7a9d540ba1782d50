// Structural analysis on the undirected simple graph underlying the store: articulation
// points, bridges and the k-core decomposition. Parallel and opposite edges collapse into one
// neighbour relation; a self-loop makes a node its own neighbour.
#pragma once

#include <cstdint>
#include <vector>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct KCoreResult {
    NodeValues<uint64_t> core_numbers;  // node-set order
    uint64_t max_core = 0;
    // Nodes whose core number is at least k, in node-set order.
    std::vector<NodeId> k_core(uint64_t k) const;
};

// Cut vertices, in node-set order.
std::vector<NodeId> articulation_points(const GraphSource& source);
// Cut edges, each with the endpoint of smaller node-set position first, listed in the order
// their lower end finishes in the depth-first search.
std::vector<std::pair<NodeId, NodeId>> bridges(const GraphSource& source);
KCoreResult kcore_decomposition(const GraphSource& source);

}  // namespace korvane::algo
