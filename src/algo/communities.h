// Community detection on the graph read as undirected and unweighted: label propagation and
// one level of Louvain local moving. Community numbers are dense from 0, handed out in order
// of first appearance in node-set order.
#pragma once

#include <cstdint>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct LouvainResult {
    NodeValues<uint64_t> communities;
    double modularity = 0.0;
    uint64_t num_communities = 0;
};

// Asynchronous updates in node-set order; ties go to the smallest label. max_iterations 0
// means 10 x n iterations.
NodeValues<uint64_t> label_propagation(const GraphSource& source, uint64_t max_iterations);
// Local moving until a pass moves no node; no aggregation into super-nodes.
LouvainResult louvain(const GraphSource& source, double resolution);

}  // namespace korvane::algo
