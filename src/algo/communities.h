// Community detection on the graph read as undirected: label propagation and Louvain (one
// level of local moving by default; on request the full multi-level method or Leiden, weighted
// by an edge property). Community numbers are dense from 0, handed out in order
// of first appearance in node-set order.
#pragma once

#include <cstdint>

#include "algo/edge_weight.h"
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
enum class LouvainMethod : uint8_t {
    SingleLevel,  // local moving until a pass moves no node; no aggregation
    MultiLevel,   // local moving and aggregation into super-nodes until a level gains nothing
    Leiden,       // multi-level with each community refined into well-connected parts
};

struct LouvainOptions {
    double resolution = 1.0;
    LouvainMethod method = LouvainMethod::SingleLevel;
    PropertyName weight;  // absent: every edge weighs 1.0
};

// Unweighted single level.
LouvainResult louvain(const GraphSource& source, double resolution);
LouvainResult louvain(const GraphSource& source, const LouvainOptions& options);

}  // namespace korvane::algo
