// ModularityGraph: the undirected weighted graph that Louvain works on, with the operations
// shared by its levels: building from a snapshot, aggregation of communities into super-nodes,
// and Newman's modularity with resolution.
#pragma once

#include <vector>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

// Invariant: symmetric; an edge {u, v} of weight w adds w to entry (u, v) and to (v, u), so a
// self-loop adds 2w to (u, u). degree[i] is the sum of row i; total_weight (m) is half the
// sum of all entries. Rows are CSR slices.
struct ModularityGraph {
    std::vector<size_t> offsets;  // node_count() + 1 entries
    std::vector<Index> neighbours;
    std::vector<double> weights;
    std::vector<double> degree;
    double total_weight = 0.0;

    size_t node_count() const { return degree.size(); }
    // Weight of the self-loop entry of i (0.0 when none).
    double self_weight(Index i) const;

    // Every snapshot edge, weighted by edge_weights (per forward slot). Needs the reverse CSR.
    static ModularityGraph from_snapshot(const GraphSnapshot& g,
                                         const std::vector<double>& edge_weights);
    // One super-node per value of group (dense 0..k-1); entries between members add up.
    ModularityGraph aggregate(const std::vector<Index>& group, size_t group_count) const;
    double modularity(const std::vector<Index>& community, double resolution) const;
};

// Renumbers labels (any values) densely from 0 by first appearance; returns the count.
size_t renumber_dense(std::vector<Index>& labels);

}  // namespace korvane::algo
