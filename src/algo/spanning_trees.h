// Minimum spanning trees on the graph read as undirected: Kruskal (a forest over the whole
// graph) and Prim (the start node's weakly connected component). Weights follow
// extract_weight.
#pragma once

#include <optional>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct MstEdge {
    NodeId source;
    NodeId target;
    EdgeId edge;
    double weight = 0.0;
};

// Edges in the order they joined the tree.
struct MstResult {
    std::vector<MstEdge> edges;
    double total_weight = 0.0;
};

// Every edge between two different nodes is a candidate, so of parallel or opposite edges the
// lightest can join; candidates are sorted stably by weight, then met in node-set order.
MstResult kruskal(const GraphSource& source, PropertyName weight);
// Starts from `start`, or the first node when absent; an edge that joined through its target
// end is reported with the tree end first.
MstResult prim(const GraphSource& source, PropertyName weight, std::optional<NodeId> start);

}  // namespace korvane::algo
